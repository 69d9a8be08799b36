// What the package and its AppStream metainfo say tarnwave-render writes
// names every format of its table, and no web address that does not exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>

#include "Formats.h"

namespace {

// The file's words in lower case, one space between them, wherever its
// lines break.
std::string Lower(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    for (std::istreambuf_iterator<char> c(in), end; c != end; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (!std::isspace(byte))
            text += static_cast<char>(std::tolower(byte));
        else if (!text.empty() && text.back() != ' ')
            text += ' ';
    }
    return text;
}

// The words after "writes the same frames as", to the sentence's end.
std::string WhatItWrites(const std::string& text)
{
    const std::string lead = "writes the same frames as";
    const auto at = text.find(lead);
    if (at == std::string::npos) return "";
    return text.substr(at + lead.size(), text.find('.', at) - at - lead.size());
}

TEST(PackageWords, TheRenderersFormatsAllNamedAndNoAddressMadeUp)
{
    const struct {
        const char* what;
        std::string text;
    } texts[] = {{"metainfo", Lower(TARNWAVE_METAINFO)}, {"package description", Lower(TARNWAVE_CPACK_CONFIG)}};
    for (const auto& t : texts) {
        SCOPED_TRACE(t.what);
        const std::string writes = WhatItWrites(t.text);
        ASSERT_FALSE(writes.empty()) << "no sentence of what the renderer writes";
        for (const auto& format : Formats) EXPECT_NE(writes.find(format.name), std::string::npos) << format.name;
        EXPECT_EQ(t.text.find("tarnwave.org"), std::string::npos) << "a homepage that does not exist";
    }
}

} // namespace
