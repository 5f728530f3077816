#pragma once

#include <map>
#include <string>

namespace korvel::test {

// libcurl's proxy variables, cleared for one test and put back after it, so
// that a test's requests go the way it sets and a developer's proxy does
// not leak in.
class ProxyEnvironment {
public:
    ProxyEnvironment();
    ~ProxyEnvironment();
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

    void Set(const char* name, const std::string& value);

private:
    std::map<std::string, std::string> saved_;
};

}  // namespace korvel::test
