/*
 * Builds the text of messages that mention files or their contents. Names and quoted bytes are
 * made printable by writing troublesome bytes as \xNN. A sentence gets a leading capital unless it
 * starts with a file name. Refusals get an error_category of their own, so they fit in a
 * std::error_code beside the system's errors. throwFileError puts these pieces together into a
 * ConversionError.
 */
#include "tintmill/file_error.h"

#include "tintmill/text_paths.h"
#include "tintmill/types.h"

namespace tintmill {

std::string displayName(const std::filesystem::path& path) {
    return printableText(utf8(path));
}

std::string printableText(std::string_view text) {
    std::string result;
    const auto escape = [&](unsigned char byte) {
        constexpr char hex[] = "0123456789ABCDEF";
        result += "\\x";
        result += hex[byte >> 4];
        result += hex[byte & 0xf];
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            // ASCII control bytes and DEL become \xNN: a tab gives \x09.
            if (byte < 0x20 || byte == 0x7f)
                escape(byte);
            else
                result += static_cast<char>(byte);
            ++i;
            continue;
        }
        // A whole UTF-8 character passes, except a C1 control (U+0080 to U+009F), which some
        // terminals obey; a byte of no character is escaped.
        const std::size_t length = byte >= 0xF0 && byte <= 0xF4   ? 4
                                   : byte >= 0xE0                 ? 3
                                   : byte >= 0xC2 && byte <= 0xDF ? 2
                                                                  : 0;
        // A sequence cut short by the end of the text, or holding a byte that is not 10xxxxxx, is
        // not whole.
        bool whole = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (whole && length == 3) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            // After E0 the second byte must be A0 or more, which rules out overlong forms; after
            // ED it must be below A0, which rules out the surrogates U+D800 to U+DFFF.
            whole = (byte != 0xE0 || second >= 0xA0) && (byte != 0xED || second < 0xA0);
        }
        if (whole && length == 4) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            // After F0 the second byte must be 90 or more, which rules out overlong forms; after
            // F4 it must be below 90, which rules out anything past U+10FFFF.
            whole = (byte != 0xF0 || second >= 0x90) && (byte != 0xF4 || second < 0x90);
        }
        const bool c1Control =
            whole && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        // Only the lead byte is escaped and scanning resumes at the next byte, so valid characters
        // after a broken sequence still pass. A C1 control escapes both its bytes: U+0085 gives
        // \xC2\x85.
        if (!whole || c1Control) {
            escape(byte);
            ++i;
            if (c1Control) {
                escape(static_cast<unsigned char>(text[i]));
                ++i;
            }
            continue;
        }
        result.append(text.substr(i, length));
        i += length;
    }
    return result;
}

std::string asSentence(std::string_view message, const std::vector<std::filesystem::path>& names) {
    std::string sentence(message);
    for (const std::filesystem::path& name : names) {
        const std::string shown = displayName(name);
        // A message that begins with a file name keeps its case, since capitalising would change
        // the name. With names {"a.pal"}, "a.pal is empty" is kept as it is, while "cannot open
        // a.pal" becomes "Cannot open a.pal". Empty names are skipped, because every message
        // starts with "".
        if (!shown.empty() && sentence.starts_with(shown))
            return sentence;
    }
    // Only an ASCII lowercase letter is raised; a message starting with any other byte is left
    // alone.
    if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z')
        sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
    return sentence;
}

std::string quotedText(std::string_view text) {
    return quotedText(text, text.size());
}

std::string quotedText(std::string_view start, std::uint64_t fullLength) {
    std::string result = "\"";
    // At most maxQuoted bytes are shown. Printable ASCII passes as it is, and every other byte,
    // UTF-8 included, becomes \xNN.
    for (std::size_t i = 0; i < start.size() && i < maxQuoted; ++i) {
        const auto byte = static_cast<unsigned char>(start[i]);
        if (byte >= 0x20 && byte < 0x7f) {
            result += static_cast<char>(byte);
        } else {
            constexpr char hex[] = "0123456789ABCDEF";
            result += "\\x";
            result += hex[byte >> 4];
            result += hex[byte & 0xf];
        }
    }
    // fullLength, not start.size(), decides the ellipsis, so a caller that kept only the start of
    // a long text still gets "...". A 30-character text shows its first 24 characters, then "...".
    if (fullLength > maxQuoted)
        result += "...";
    result += '"';
    return result;
}

namespace {

class RefusalCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "tintmill refusal"; }
    std::string message(int code) const override {
        switch (static_cast<Refusal>(code)) {
        case Refusal::readOnly:
            return "it is read-only";
        case Refusal::permissionDenied:
            return "permission denied";
        case Refusal::immutable:
            return "it is immutable";
        case Refusal::appendOnly:
            return "it is append-only";
        case Refusal::folderNotWritable:
            return "no permission to write in its folder";
        case Refusal::folderMissing:
            return "its folder does not exist";
        case Refusal::folderTakesNoFiles:
            return "its folder takes no new files";
        case Refusal::stickyFolder:
            return "it is another user's file in a sticky folder";
        case Refusal::inUse:
            return "it is in use by another program";
        }
        // Reached by a code outside the enum, which the switch does not cover.
        return "refused";
    }
};

// There is one shared instance because std::error_code compares categories by address, so
// makeRefusal and isRefusal must use this same object.
const RefusalCategory refusalCategory;

} // namespace

std::error_code makeRefusal(Refusal refusal) {
    return {static_cast<int>(refusal), refusalCategory};
}

bool isRefusal(std::error_code error, Refusal refusal) {
    // True only for a code made by makeRefusal with this refusal; a system error with the same
    // number differs in category and compares unequal.
    return error == makeRefusal(refusal);
}

void throwFileError(std::string_view verb, const std::filesystem::path& path,
                    std::error_code error) {
    std::string message = "cannot ";
    message += verb;
    message += ' ';
    message += displayName(path);
    // An empty error_code leaves the reason out, as in "cannot read x.pal".
    if (error) {
        message += ": ";
        message += error.message();
    }
    throw ConversionError(message);
}

} // namespace tintmill
