#pragma once
// An RTF document as the report fills it: its visible text can be searched
// (case-sensitive, across runs of different formats) and a range of it
// replaced by a text that takes the format of the run where the range starts.
// Everything else of the file (fonts, colours, styles, pictures, the control
// words around the text) is written back byte for byte; replaced text is
// written as ASCII with \uN for every other character.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orv::office {

class RtfDocument {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // Deepest nesting of groups read; a deeper document is refused.
    static constexpr int kMaxDepth = 1000;
    // Most tokens (control words, groups, runs of text) of one document.
    static constexpr std::size_t kMaxTokens = 8u << 20;

    // Reads an RTF file (a regular file of at most 256 MB); false with the
    // reason in error() (the document is then empty).
    bool load(const std::filesystem::path& path);
    bool loadBytes(const std::string& bytes);
    const std::string& error() const { return error_; }
    bool empty() const { return tokens_.empty(); }

    // The visible text: paragraphs end in "\n", tabs are "\t".
    std::u16string text() const;
    std::string textUtf8() const;

    // The first occurrence of needle at or behind `from`; npos when none.
    std::size_t find(const std::u16string& needle, std::size_t from = 0) const;
    std::size_t find(const std::string& utf8Needle, std::size_t from = 0) const;

    // Replaces `length` characters at `start` by the text; an insertion
    // (length 0) takes the format of the character before it. False when the
    // range lies outside the text.
    bool replace(std::size_t start, std::size_t length, const std::u16string& text);
    bool replace(std::size_t start, std::size_t length, const std::string& utf8);

    std::string saveBytes() const;
    // Writes the file whole (replacing it, or leaving it as it was on failure).
    bool save(const std::filesystem::path& path);

private:
    enum class Kind : std::uint8_t { Open, Close, Control, Text };
    struct Token {
        std::uint32_t rawStart = 0;
        std::uint32_t rawLength = 0;
        Kind kind = Kind::Control;
        bool visible = false;
        bool dirty = false;     // the text changed: written from `text`
        bool removed = false;   // a visible control word taken out by a replacement
        bool word = false;      // a control word (a letter after the backslash)
        std::int16_t uc = 1;    // characters that follow a \uN as its fallback
        char16_t symbol = 0;    // a control word's visible character ("\n" for \par)
        std::u16string text;    // a run's characters
    };
    struct Spot {
        std::size_t token = 0;
        std::size_t offset = 0;  // inside the token's text
    };
    bool parse();
    // Where each visible character comes from.
    std::vector<Spot> spots() const;
    void encodeText(const Token& t, std::string& out) const;

    std::string source_;
    std::vector<Token> tokens_;
    int codePage_ = 1252;
    std::string error_;
};

}  // namespace orv::office
