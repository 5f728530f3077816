#pragma once

// Where Korvel lives, how to reach its developers and under which licence it
// is given: the about box, both programs' --version and the help pages say
// the same. cmake/Packaging.cmake names the same maintainer and homepage for
// the Debian package.
namespace korvel::core::project {

inline constexpr const char* kHomepage = "https://github.com/korvel-app/korvel";
inline constexpr const char* kMail = "korvel@users.noreply.github.com";
inline constexpr const char* kLicence = "MIT";

// The lines after "<program> (Korvel) <version>" in GNU's form, without a
// final line break; help2man turns them into the manual page's COPYRIGHT
// section.
inline constexpr const char* kCopyrightLines =
    "Copyright (C) 2026 The Korvel developers.\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.";

}  // namespace korvel::core::project
