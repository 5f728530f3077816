#pragma once

#include <string>
#include <string_view>

namespace korvel::scanner {

// An attribute value as a browser reads it: the character references that
// matter in addresses (&amp; &quot; &apos; &lt; &gt; and &#NN; &#xHH;, each
// ended by ";") become their characters, numbers in UTF-8; any other "&" stays
// as written. Returns Value itself when it holds no "&", otherwise a view of
// Buffer, which holds the decoded text.
std::string_view DecodeCharacterReferences(std::string_view Value, std::string& Buffer);

}  // namespace korvel::scanner
