/*
 * Finds which character encoding a page or style sheet is in, and converts text between that
 * encoding and wide strings. Label lookups turn outside names into one canonical spelling, and the
 * sniffers try the byte order mark, then the transport header, then what the document itself
 * declares. Decoding and encoding expect that canonical spelling, not a label. They choose between
 * a plain copy for ASCII, a fixed mapping for x-user-defined, and iconv for the rest. A converter
 * is opened for one call and closed at its end, so calls share nothing but the constant tables.
 */
#include "platform/html/charset.h"

#include "platform/base/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace html {
namespace {

// The labels of the WHATWG Encoding standard, each with its encoding's name.
struct Label {
    // Must be in lower case: EncodingForLabel lowers its input, not this side.
    const char* label;
    // The canonical spelling, which the rest of the code compares exactly, letter case included.
    const char* encoding;
};

// Several labels lead to a wider encoding than they name: "iso-8859-1" and "ascii" give
// windows-1252, "gb2312" gives GBK. Labels mapped to "replacement" are recognised but never
// converted: DecodeText answers them with a single U+FFFD and EncodeText refuses.
constexpr Label kLabels[] = {
    {"unicode-1-1-utf-8", "UTF-8"}, {"unicode11utf8", "UTF-8"}, {"unicode20utf8", "UTF-8"},
    {"utf-8", "UTF-8"}, {"utf8", "UTF-8"}, {"x-unicode20utf8", "UTF-8"},
    {"866", "IBM866"}, {"cp866", "IBM866"}, {"csibm866", "IBM866"}, {"ibm866", "IBM866"},
    {"csisolatin2", "ISO-8859-2"}, {"iso-8859-2", "ISO-8859-2"}, {"iso-ir-101", "ISO-8859-2"},
    {"iso8859-2", "ISO-8859-2"}, {"iso88592", "ISO-8859-2"}, {"iso_8859-2", "ISO-8859-2"},
    {"iso_8859-2:1987", "ISO-8859-2"}, {"l2", "ISO-8859-2"}, {"latin2", "ISO-8859-2"},
    {"csisolatin3", "ISO-8859-3"}, {"iso-8859-3", "ISO-8859-3"}, {"iso-ir-109", "ISO-8859-3"},
    {"iso8859-3", "ISO-8859-3"}, {"iso88593", "ISO-8859-3"}, {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"}, {"l3", "ISO-8859-3"}, {"latin3", "ISO-8859-3"},
    {"csisolatin4", "ISO-8859-4"}, {"iso-8859-4", "ISO-8859-4"}, {"iso-ir-110", "ISO-8859-4"},
    {"iso8859-4", "ISO-8859-4"}, {"iso88594", "ISO-8859-4"}, {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"}, {"l4", "ISO-8859-4"}, {"latin4", "ISO-8859-4"},
    {"csisolatincyrillic", "ISO-8859-5"}, {"cyrillic", "ISO-8859-5"},
    {"iso-8859-5", "ISO-8859-5"}, {"iso-ir-144", "ISO-8859-5"}, {"iso8859-5", "ISO-8859-5"},
    {"iso88595", "ISO-8859-5"}, {"iso_8859-5", "ISO-8859-5"}, {"iso_8859-5:1988", "ISO-8859-5"},
    {"arabic", "ISO-8859-6"}, {"asmo-708", "ISO-8859-6"}, {"csiso88596e", "ISO-8859-6"},
    {"csiso88596i", "ISO-8859-6"}, {"csisolatinarabic", "ISO-8859-6"}, {"ecma-114", "ISO-8859-6"},
    {"iso-8859-6", "ISO-8859-6"}, {"iso-8859-6-e", "ISO-8859-6"}, {"iso-8859-6-i", "ISO-8859-6"},
    {"iso-ir-127", "ISO-8859-6"}, {"iso8859-6", "ISO-8859-6"}, {"iso88596", "ISO-8859-6"},
    {"iso_8859-6", "ISO-8859-6"}, {"iso_8859-6:1987", "ISO-8859-6"},
    {"csisolatingreek", "ISO-8859-7"}, {"ecma-118", "ISO-8859-7"}, {"elot_928", "ISO-8859-7"},
    {"greek", "ISO-8859-7"}, {"greek8", "ISO-8859-7"}, {"iso-8859-7", "ISO-8859-7"},
    {"iso-ir-126", "ISO-8859-7"}, {"iso8859-7", "ISO-8859-7"}, {"iso88597", "ISO-8859-7"},
    {"iso_8859-7", "ISO-8859-7"}, {"iso_8859-7:1987", "ISO-8859-7"}, {"sun_eu_greek", "ISO-8859-7"},
    {"csiso88598e", "ISO-8859-8"}, {"csisolatinhebrew", "ISO-8859-8"}, {"hebrew", "ISO-8859-8"},
    {"iso-8859-8", "ISO-8859-8"}, {"iso-8859-8-e", "ISO-8859-8"}, {"iso-ir-138", "ISO-8859-8"},
    {"iso8859-8", "ISO-8859-8"}, {"iso88598", "ISO-8859-8"}, {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"}, {"visual", "ISO-8859-8"},
    {"csiso88598i", "ISO-8859-8-I"}, {"iso-8859-8-i", "ISO-8859-8-I"}, {"logical", "ISO-8859-8-I"},
    {"csisolatin6", "ISO-8859-10"}, {"iso-8859-10", "ISO-8859-10"}, {"iso-ir-157", "ISO-8859-10"},
    {"iso8859-10", "ISO-8859-10"}, {"iso885910", "ISO-8859-10"}, {"l6", "ISO-8859-10"},
    {"latin6", "ISO-8859-10"},
    {"iso-8859-13", "ISO-8859-13"}, {"iso8859-13", "ISO-8859-13"}, {"iso885913", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"}, {"iso8859-14", "ISO-8859-14"}, {"iso885914", "ISO-8859-14"},
    {"csisolatin9", "ISO-8859-15"}, {"iso-8859-15", "ISO-8859-15"}, {"iso8859-15", "ISO-8859-15"},
    {"iso885915", "ISO-8859-15"}, {"iso_8859-15", "ISO-8859-15"}, {"l9", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"cskoi8r", "KOI8-R"}, {"koi", "KOI8-R"}, {"koi8", "KOI8-R"}, {"koi8-r", "KOI8-R"},
    {"koi8_r", "KOI8-R"}, {"koi8-ru", "KOI8-U"}, {"koi8-u", "KOI8-U"},
    {"csmacintosh", "macintosh"}, {"mac", "macintosh"}, {"macintosh", "macintosh"},
    {"x-mac-roman", "macintosh"},
    {"dos-874", "windows-874"}, {"iso-8859-11", "windows-874"}, {"iso8859-11", "windows-874"},
    {"iso885911", "windows-874"}, {"tis-620", "windows-874"}, {"windows-874", "windows-874"},
    {"cp1250", "windows-1250"}, {"windows-1250", "windows-1250"}, {"x-cp1250", "windows-1250"},
    {"cp1251", "windows-1251"}, {"windows-1251", "windows-1251"}, {"x-cp1251", "windows-1251"},
    {"ansi_x3.4-1968", "windows-1252"}, {"ascii", "windows-1252"}, {"cp1252", "windows-1252"},
    {"cp819", "windows-1252"}, {"csisolatin1", "windows-1252"}, {"ibm819", "windows-1252"},
    {"iso-8859-1", "windows-1252"}, {"iso-ir-100", "windows-1252"}, {"iso8859-1", "windows-1252"},
    {"iso88591", "windows-1252"}, {"iso_8859-1", "windows-1252"},
    {"iso_8859-1:1987", "windows-1252"}, {"l1", "windows-1252"}, {"latin1", "windows-1252"},
    {"us-ascii", "windows-1252"}, {"windows-1252", "windows-1252"}, {"x-cp1252", "windows-1252"},
    {"cp1253", "windows-1253"}, {"windows-1253", "windows-1253"}, {"x-cp1253", "windows-1253"},
    {"cp1254", "windows-1254"}, {"csisolatin5", "windows-1254"}, {"iso-8859-9", "windows-1254"},
    {"iso-ir-148", "windows-1254"}, {"iso8859-9", "windows-1254"}, {"iso88599", "windows-1254"},
    {"iso_8859-9", "windows-1254"}, {"iso_8859-9:1989", "windows-1254"}, {"l5", "windows-1254"},
    {"latin5", "windows-1254"}, {"windows-1254", "windows-1254"}, {"x-cp1254", "windows-1254"},
    {"cp1255", "windows-1255"}, {"windows-1255", "windows-1255"}, {"x-cp1255", "windows-1255"},
    {"cp1256", "windows-1256"}, {"windows-1256", "windows-1256"}, {"x-cp1256", "windows-1256"},
    {"cp1257", "windows-1257"}, {"windows-1257", "windows-1257"}, {"x-cp1257", "windows-1257"},
    {"cp1258", "windows-1258"}, {"windows-1258", "windows-1258"}, {"x-cp1258", "windows-1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic"}, {"x-mac-ukrainian", "x-mac-cyrillic"},
    {"chinese", "GBK"}, {"csgb2312", "GBK"}, {"csiso58gb231280", "GBK"}, {"gb2312", "GBK"},
    {"gb_2312", "GBK"}, {"gb_2312-80", "GBK"}, {"gbk", "GBK"}, {"iso-ir-58", "GBK"},
    {"x-gbk", "GBK"}, {"gb18030", "gb18030"},
    {"big5", "Big5"}, {"big5-hkscs", "Big5"}, {"cn-big5", "Big5"}, {"csbig5", "Big5"},
    {"x-x-big5", "Big5"},
    {"cseucpkdfmtjapanese", "EUC-JP"}, {"euc-jp", "EUC-JP"}, {"x-euc-jp", "EUC-JP"},
    {"csiso2022jp", "ISO-2022-JP"}, {"iso-2022-jp", "ISO-2022-JP"},
    {"csshiftjis", "Shift_JIS"}, {"ms932", "Shift_JIS"}, {"ms_kanji", "Shift_JIS"},
    {"shift-jis", "Shift_JIS"}, {"shift_jis", "Shift_JIS"}, {"sjis", "Shift_JIS"},
    {"windows-31j", "Shift_JIS"}, {"x-sjis", "Shift_JIS"},
    {"cseuckr", "EUC-KR"}, {"csksc56011987", "EUC-KR"}, {"euc-kr", "EUC-KR"},
    {"iso-ir-149", "EUC-KR"}, {"korean", "EUC-KR"}, {"ks_c_5601-1987", "EUC-KR"},
    {"ks_c_5601-1989", "EUC-KR"}, {"ksc5601", "EUC-KR"}, {"ksc_5601", "EUC-KR"},
    {"windows-949", "EUC-KR"},
    {"csiso2022kr", "replacement"}, {"hz-gb-2312", "replacement"}, {"iso-2022-cn", "replacement"},
    {"iso-2022-cn-ext", "replacement"}, {"iso-2022-kr", "replacement"},
    {"replacement", "replacement"},
    {"unicodefffe", "UTF-16BE"}, {"utf-16be", "UTF-16BE"},
    {"csunicode", "UTF-16LE"}, {"iso-10646-ucs-2", "UTF-16LE"}, {"ucs-2", "UTF-16LE"},
    {"unicode", "UTF-16LE"}, {"unicodefeff", "UTF-16LE"}, {"utf-16", "UTF-16LE"},
    {"utf-16le", "UTF-16LE"},
    {"x-user-defined", "x-user-defined"},
};

// glibc's iconv name of each encoding that is not spelt the same there.
struct IconvName {
    const char* encoding;
    const char* iconv;
};
// An encoding without an entry is passed to iconv under its own name, as "KOI8-R" is. ISO-8859-8-I
// shares the byte table of ISO-8859-8, since the two differ in text order and not in characters.
constexpr IconvName kIconvNames[] = {
    {"windows-874", "CP874"}, {"windows-1250", "CP1250"}, {"windows-1251", "CP1251"},
    {"windows-1252", "CP1252"}, {"windows-1253", "CP1253"}, {"windows-1254", "CP1254"},
    {"windows-1255", "CP1255"}, {"windows-1256", "CP1256"}, {"windows-1257", "CP1257"},
    {"windows-1258", "CP1258"}, {"macintosh", "MACINTOSH"}, {"x-mac-cyrillic", "MAC-CYRILLIC"},
    {"ISO-8859-8-I", "ISO-8859-8"}, {"gb18030", "GB18030"}, {"Big5", "BIG5-HKSCS"},
    {"Shift_JIS", "CP932"}, {"EUC-KR", "CP949"},
};

// A prescan meta result as the standard adjusts it.
std::string AdjustPrescanResult(std::string encoding)
{
    // The prescan read the declaration as ASCII bytes, so the document cannot really be in UTF-16.
    if (encoding == "UTF-16LE" || encoding == "UTF-16BE") return "UTF-8";
    // This holds for a meta declaration only; a transport header naming x-user-defined still leads
    // to DecodeUserDefined.
    if (encoding == "x-user-defined") return "windows-1252";
    return encoding;
}

// The WHATWG "prescan a byte stream" over a byte window; positions beyond
// its end end the prescan without a result.
class Prescanner {
public:
    // The window is a view, so the caller's bytes must outlive the scanner. Shorter input is taken
    // whole.
    explicit Prescanner(std::string_view bytes) : bytes_(bytes.substr(0, 1024)) {}

    // Each round starts at pos_ and skips one comment, tag or declaration, or a single byte. The
    // order of the tests matters: a comment would also pass the "<!" test, and "<meta" would also
    // pass as an ordinary tag.
    std::string Run()
    {
        while (pos_ < bytes_.size()) {
            if (StartsWithIgnoringAsciiCase(bytes_.substr(pos_), "<!--")) {
                // Starting at the dashes lets them both open and close the comment: in "<!-->" the
                // match is at 2 and the scan goes on at 5.
                std::size_t end = bytes_.find("-->", pos_ + 2);
                if (end == std::string_view::npos) return {};
                pos_ = end + 3;
                continue;
            }
            // The byte after the name is tested so that "<metadata" is not taken for a meta
            // element; it falls through to the ordinary tags.
            if (StartsWithIgnoringAsciiCase(bytes_.substr(pos_), "<meta") && pos_ + 5 < bytes_.size()
                && (IsAsciiWhitespace(bytes_[pos_ + 5]) || bytes_[pos_ + 5] == '/')) {
                pos_ += 6;
                // Without a usable declaration the scan goes on from where the attributes ended,
                // so a later meta element can still decide.
                if (auto found = ReadMeta()) return *found;
                continue;
            }
            if (bytes_[pos_] == '<' && pos_ + 1 < bytes_.size()) {
                // In an end tag the name starts one byte later, after the slash.
                std::size_t letter = bytes_[pos_ + 1] == '/' ? pos_ + 2 : pos_ + 1;
                if (letter < bytes_.size() && IsAsciiAlpha(bytes_[letter])) {
                    pos_ = letter;
                    while (pos_ < bytes_.size() && !IsAsciiWhitespace(bytes_[pos_]) && bytes_[pos_] != '>')
                        ++pos_;
                    // Attributes are read rather than skipped to the next '>', because a quoted
                    // value may hold one. Otherwise the text in title="<meta charset=x>" would
                    // count as markup.
                    while (GetAttribute()) {}
                    // Steps over the '>' that GetAttribute stops at without consuming. At the
                    // window's end it goes one past, which the loop condition tolerates.
                    ++pos_;
                    continue;
                }
                char next = bytes_[pos_ + 1];
                // Covers "<!doctype", "<?xml" and "</" before a non-letter, all of which end at
                // the next '>' whatever quotes they hold.
                if (next == '!' || next == '/' || next == '?') {
                    std::size_t end = bytes_.find('>', pos_ + 1);
                    if (end == std::string_view::npos) return {};
                    pos_ = end + 1;
                    continue;
                }
            }
            ++pos_;
        }
        return {};
    }

private:
    // After "<meta ": the encoding it declares, or nullopt to go on.
    std::optional<std::string> ReadMeta()
    {
        // The first attribute of each name counts and repeats are ignored; std::exchange sets the
        // flag and tells whether it was set before.
        bool seenHttpEquiv = false, seenContent = false, seenCharset = false;
        bool gotPragma = false;
        // Unset while nothing has named an encoding, true when the name came from a content
        // attribute, which needs http-equiv="content-type" beside it, and false when it came from
        // a charset attribute.
        std::optional<bool> needPragma;
        std::string charset;
        while (GetAttribute()) {
            if (name_ == "http-equiv") {
                if (std::exchange(seenHttpEquiv, true)) continue;
                // GetAttribute has lowered the value already, so "Content-Type" matches too.
                if (value_ == "content-type") gotPragma = true;
            } else if (name_ == "content") {
                if (std::exchange(seenContent, true)) continue;
                if (charset.empty()) {
                    std::string found = EncodingFromMetaContent(value_);
                    if (!found.empty()) {
                        charset = found;
                        needPragma = true;
                    }
                }
            } else if (name_ == "charset") {
                if (std::exchange(seenCharset, true)) continue;
                // Overwrites what a content attribute gave, while the test above keeps content
                // from replacing a recognised charset; the attributes may thus come in either
                // order.
                charset = EncodingForLabel(value_);
                needPragma = false;
            }
        }
        if (!needPragma || (*needPragma && !gotPragma) || charset.empty()) return std::nullopt;
        return AdjustPrescanResult(charset);
    }

    // The "get an attribute" algorithm: fills name_ and value_ (lower-cased
    // ASCII) and returns true, or returns false at '>' or the window's end.
    bool GetAttribute()
    {
        // Both members are reused by the next call, so a caller has to read them before asking for
        // another attribute.
        name_.clear();
        value_.clear();
        while (pos_ < bytes_.size() && (IsAsciiWhitespace(bytes_[pos_]) || bytes_[pos_] == '/')) ++pos_;
        // The '>' stays unread, so repeated calls keep answering false and cannot run into the
        // next tag.
        if (pos_ >= bytes_.size() || bytes_[pos_] == '>') return false;
        // The name.
        for (;; ++pos_) {
            if (pos_ >= bytes_.size()) return false;
            char c = bytes_[pos_];
            // An '=' in first place belongs to the name, so "=x" is an attribute of that name, not
            // a value without one.
            if (c == '=' && !name_.empty()) {
                ++pos_;
                return ReadValue();
            }
            if (IsAsciiWhitespace(c)) break;
            // An attribute without a value, as in "<input disabled>"; the delimiter is left for
            // the next call.
            if (c == '/' || c == '>') return true;
            name_.push_back(AsciiLower(c));
        }
        while (pos_ < bytes_.size() && IsAsciiWhitespace(bytes_[pos_])) ++pos_;
        if (pos_ >= bytes_.size()) return false;
        // After blanks, anything but '=' begins the next attribute: "a b=c" gives "a" with an
        // empty value, then "b" with "c".
        if (bytes_[pos_] != '=') return true;
        ++pos_;
        return ReadValue();
    }

    // Starts just after the '='. Returns false only when the window ends before the value does, so
    // that a value cut short is not taken for a whole one.
    bool ReadValue()
    {
        while (pos_ < bytes_.size() && IsAsciiWhitespace(bytes_[pos_])) ++pos_;
        if (pos_ >= bytes_.size()) return false;
        char c = bytes_[pos_];
        if (c == '"' || c == '\'') {
            for (++pos_; pos_ < bytes_.size(); ++pos_) {
                if (bytes_[pos_] == c) {
                    // The closing quote is consumed here, or the next call would read it as the
                    // start of a name.
                    ++pos_;
                    return true;
                }
                value_.push_back(AsciiLower(bytes_[pos_]));
            }
            return false;
        }
        // "a=>" is an attribute with an empty value; the '>' is left to end the tag.
        if (c == '>') return true;
        for (; pos_ < bytes_.size(); ++pos_) {
            if (IsAsciiWhitespace(bytes_[pos_]) || bytes_[pos_] == '>') return true;
            value_.push_back(AsciiLower(bytes_[pos_]));
        }
        return false;
    }

    std::string_view bytes_;
    // The next byte to read; it only moves forward, which is what ends the scan.
    std::size_t pos_ = 0;
    std::string name_;
    std::string value_;
};

// The result may point into `encoding`, so it is good only while that string lives unchanged. The
// callers hand it to iconv_open at once.
const char* IconvNameOf(const std::string& encoding)
{
    for (const IconvName& entry : kIconvNames)
        if (encoding == entry.encoding) return entry.iconv;
    return encoding.c_str();
}

// unique_ptr does not call this for null, which is why the open functions turn iconv's failure
// value of -1 into null.
struct IconvCloser {
    void operator()(void* handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};
using Iconv = std::unique_ptr<void, IconvCloser>;

Iconv OpenDecoder(const std::string& encoding)
{
    // "WCHAR_T" is glibc's name for the platform's own wide character, which on Linux holds a
    // whole code point, so no surrogate pairs arise. iconv_open takes the target first and the
    // source second.
    iconv_t handle = iconv_open("WCHAR_T", IconvNameOf(encoding));
    if (handle == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return Iconv(handle);
}

Iconv OpenEncoder(const std::string& encoding)
{
    iconv_t handle = iconv_open(IconvNameOf(encoding), "WCHAR_T");
    if (handle == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return Iconv(handle);
}

// Encodings in which every byte below 0x80 is that ASCII character and
// every ASCII character that byte: text of ASCII alone reads and is
// written as it stands, without opening a converter. (Not ISO-2022-JP,
// whose escapes are ASCII bytes, nor the multi-byte encodings, left to
// iconv's own tables.)
bool IsAsciiCompatible(const std::string& encoding)
{
    // The prefixes also take in windows-874 and ISO-8859-8-I. A label such as "utf-8" does not
    // match, only the canonical spelling.
    return encoding == "UTF-8" || encoding.starts_with("windows-") || encoding.starts_with("ISO-8859-")
           || encoding == "KOI8-R" || encoding == "KOI8-U" || encoding == "IBM866" || encoding == "macintosh"
           || encoding == "x-mac-cyrillic";
}

// The five bytes windows-1252 leaves unassigned decode, as in browsers, to
// the C1 controls of the same value; glibc refuses them.
bool IsWindows1252Hole(unsigned char byte)
{
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// Converts in buffer-sized rounds. iconv moves `in` and `inLeft` past what it has read, so after
// an error the loop resumes exactly at the offending byte.
std::wstring DecodeWithIconv(std::string_view bytes, const std::string& encoding, iconv_t cd)
{
    std::wstring text;
    const bool is1252 = encoding == "windows-1252";
    std::wstring buffer(4096, L'\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* out = reinterpret_cast<char*>(buffer.data());
        size_t outLeft = buffer.size() * sizeof(wchar_t);
        size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
        // Saved at once, because the append below may allocate and change errno.
        int error = errno;
        // iconv counts in bytes. With 4-byte characters the buffer holds 16384, so 16380 left
        // means that one character was written. What came before an error is kept too.
        text.append(buffer.data(), (buffer.size() * sizeof(wchar_t) - outLeft) / sizeof(wchar_t));
        if (result != static_cast<size_t>(-1)) break;
        // The buffer was full, which is no fault in the input; the next round starts with it
        // empty.
        if (error == E2BIG) continue;
        if (error == EINVAL) { // a sequence cut off by the end of the body
            text.push_back(L'\uFFFD');
            break;
        }
        // EILSEQ: one undecodable byte.
        unsigned char byte = static_cast<unsigned char>(*in);
        // Only one byte is replaced, so those after it get a chance to decode by themselves. Byte
        // 0x81 becomes U+0081 in windows-1252 and U+FFFD in any other encoding.
        text.push_back(is1252 && IsWindows1252Hole(byte) ? static_cast<wchar_t>(byte) : L'\uFFFD');
        ++in;
        --inLeft;
        // With every argument null, iconv returns to its initial state, so a broken sequence does
        // not affect what follows.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush a stateful encoding's shift back to its initial state.
    char* out = reinterpret_cast<char*>(buffer.data());
    size_t outLeft = buffer.size() * sizeof(wchar_t);
    // Null input with an output buffer also makes the converter write any character it was still
    // holding back.
    iconv(cd, nullptr, nullptr, &out, &outLeft);
    text.append(buffer.data(), (buffer.size() * sizeof(wchar_t) - outLeft) / sizeof(wchar_t));
    return text;
}

// Appends `text` encoded by `cd` to `bytes`; a character `cd` refuses is
// handed to `refused`, which appends what stands for it. Ends in the initial
// shift state.
void EncodeWithIconv(std::wstring_view text, iconv_t cd, std::string& bytes,
                     const std::function<void(wchar_t)>& refused)
{
    char buffer[4096];
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
    size_t inLeft = text.size() * sizeof(wchar_t);
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
        const int error = errno;
        // Appended before `refused` runs, so that a substitute lands after the characters that
        // precede it.
        bytes.append(buffer, sizeof buffer - outLeft);
        // On success `inLeft` is 0 and the loop ends; on E2BIG the rest follows in the next round.
        if (result != static_cast<size_t>(-1) || error == E2BIG) continue;
        // EILSEQ or EINVAL: one character the encoding cannot hold.
        wchar_t c = 0;
        // iconv stops in front of the character it refuses, so `in` points at it. The copy avoids
        // reading a wide character through a char pointer.
        std::memcpy(&c, in, sizeof c);
        in += sizeof(wchar_t);
        inLeft -= sizeof(wchar_t);
        // The callback may use the same `cd`, since the loop keeps no converter state of its own.
        // It must leave `cd` in a state from which the next round can go on, as a nested call of
        // this function does.
        refused(c);
    }
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    // A stateful encoding such as ISO-2022-JP writes its escape back to ASCII here; without it,
    // bytes appended later would be misread.
    iconv(cd, nullptr, nullptr, &out, &outLeft);
    bytes.append(buffer, sizeof buffer - outLeft);
}

// One character for each byte, with no failure: 0x41 stays "A", 0x80 becomes U+F780 and 0xFF
// becomes U+F7FF. EncodeText reverses it.
std::wstring DecodeUserDefined(std::string_view bytes)
{
    std::wstring text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        // char may be signed, and 0x80 and above would then be negative and pass the test for
        // ASCII.
        auto byte = static_cast<unsigned char>(c);
        text.push_back(byte < 0x80 ? static_cast<wchar_t>(byte) : static_cast<wchar_t>(0xF780 + byte - 0x80));
    }
    return text;
}

} // namespace

// Looks through the table in order, so " Latin1 " gives "windows-1252". An unknown or blank label
// gives an empty string, which the sniffers take as no answer.
std::string EncodingForLabel(std::string_view label)
{
    label = TrimAsciiWhitespace(label);
    const std::string lower = AsciiLower(label);
    for (const Label& entry : kLabels)
        if (lower == entry.label) return entry.encoding;
    return {};
}

// The first charset parameter decides: if its label is unknown the result is empty, and later ones
// are not tried.
std::string EncodingFromContentType(std::string_view contentType)
{
    // Parameters follow the type, separated by ';' (RFC 9110 section 8.3).
    std::size_t semicolon = contentType.find(';');
    while (semicolon != std::string_view::npos) {
        std::string_view rest = contentType.substr(semicolon + 1);
        std::size_t next = rest.find(';');
        std::string_view parameter = TrimAsciiWhitespace(rest.substr(0, next));
        // Moved on before the `continue` statements below, or they would loop on the same
        // parameter. In "a/b;x=1;charset=utf-8" it goes from 3 to 3 + 1 + 3 = 7.
        semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;
        std::size_t equals = parameter.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view name = TrimAsciiWhitespace(parameter.substr(0, equals));
        if (!EqualIgnoringAsciiCase(name, "charset")) continue;
        std::string_view value = TrimAsciiWhitespace(parameter.substr(equals + 1));
        // The length test keeps a lone quote from serving as both ends, where size() - 2 would
        // wrap around.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return EncodingForLabel(value);
    }
    return {};
}

std::string EncodingFromBom(std::string_view bytes)
{
    // substr shortens itself to what is there, so input of fewer than three bytes simply does not
    // match.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return "UTF-8";
    if (bytes.substr(0, 2) == "\xFE\xFF") return "UTF-16BE";
    if (bytes.substr(0, 2) == "\xFF\xFE") return "UTF-16LE";
    return {};
}

std::string EncodingFromMetaContent(std::string_view content)
{
    std::size_t pos = 0;
    for (;;) {
        // The next "charset", case-insensitively.
        std::size_t found = std::string_view::npos;
        // The sum is compared, not size() - 7, which would wrap around for content shorter than
        // the word.
        for (std::size_t i = pos; i + 7 <= content.size(); ++i)
            if (StartsWithIgnoringAsciiCase(content.substr(i), "charset")) {
                found = i;
                break;
            }
        if (found == std::string_view::npos) return {};
        pos = found + 7;
        while (pos < content.size() && IsAsciiWhitespace(content[pos])) ++pos;
        // A "charset" without '=' is passed over and the search resumes after it, so "charset
        // charset=utf-8" still gives UTF-8.
        if (pos >= content.size() || content[pos] != '=') continue;
        ++pos;
        while (pos < content.size() && IsAsciiWhitespace(content[pos])) ++pos;
        if (pos >= content.size()) return {};
        char c = content[pos];
        if (c == '"' || c == '\'') {
            std::size_t close = content.find(c, pos + 1);
            // An opening quote that is never closed yields no encoding, rather than the rest of
            // the text as a label.
            if (close == std::string_view::npos) return {};
            return EncodingForLabel(content.substr(pos + 1, close - pos - 1));
        }
        std::size_t end = pos;
        while (end < content.size() && !IsAsciiWhitespace(content[end]) && content[end] != ';') ++end;
        // An unquoted label ends at a blank or ';', so "charset=utf-8; x" is looked up as "utf-8".
        return EncodingForLabel(content.substr(pos, end - pos));
    }
}

// The result is already adjusted, so it is never a UTF-16 name; it is empty when the window
// declares nothing usable.
std::string PrescanForEncoding(std::string_view bytes) { return Prescanner(bytes).Run(); }

// A header with an unknown label counts as no header, and the meta prescan is tried next. The
// result always names an encoding, together with the step that found it.
SniffedEncoding SniffHtmlEncoding(std::string_view bytes, std::string_view contentType)
{
    if (std::string bom = EncodingFromBom(bytes); !bom.empty())
        return {bom, EncodingSource::ByteOrderMark};
    if (std::string header = EncodingFromContentType(contentType); !header.empty())
        return {header, EncodingSource::TransportLayer};
    if (std::string meta = PrescanForEncoding(bytes); !meta.empty())
        return {meta, EncodingSource::MetaPrescan};
    return {"windows-1252", EncodingSource::Default};
}

// Ordered as for HTML, with the @charset rule in place of the meta element. The embedding
// document's encoding is the fallback, and UTF-8 when that is empty.
std::string SniffCssEncoding(std::string_view bytes, std::string_view contentType,
                             const std::string& documentEncoding)
{
    if (std::string bom = EncodingFromBom(bytes); !bom.empty()) return bom;
    if (std::string header = EncodingFromContentType(contentType); !header.empty()) return header;
    if (std::string rule = EncodingFromCharsetRule(bytes); !rule.empty()) return rule;
    return documentEncoding.empty() ? "UTF-8" : documentEncoding;
}

std::string EncodingFromCharsetRule(std::string_view bytes)
{
    // Compared byte for byte at the very start: another letter case, a single quote or a second
    // space means there is no rule.
    constexpr std::string_view kRule = "@charset \"";
    if (bytes.substr(0, kRule.size()) != kRule) return {};
    const std::size_t close = bytes.find("\";", kRule.size());
    if (close == std::string_view::npos) return {};
    const std::string named = EncodingForLabel(bytes.substr(kRule.size(), close - kRule.size()));
    // Same reasoning as for a meta element: a rule legible as ASCII cannot stand in UTF-16 text.
    if (named == "UTF-16LE" || named == "UTF-16BE") return "UTF-8";
    return named;
}

std::wstring DecodeText(std::string_view bytes, const std::string& encoding)
{
    if (encoding == "replacement") return bytes.empty() ? L"" : L"\uFFFD";
    if (encoding == "x-user-defined") return DecodeUserDefined(bytes);
    // Only a mark of the encoding in use is dropped; any other stays as content. The test for an
    // empty name is needed because input without a mark also gives an empty string, and two real
    // bytes would be lost.
    if (!encoding.empty() && EncodingFromBom(bytes) == encoding)
        bytes.remove_prefix(encoding == "UTF-8" ? 3 : 2);
    if (IsAsciiCompatible(encoding) && IsAllAscii(bytes)) return std::wstring(bytes.begin(), bytes.end());
    // Follows the decoder that was really opened, so that after the fallback DecodeWithIconv
    // applies the windows-1252 rule for unassigned bytes.
    std::string name = encoding;
    Iconv decoder = OpenDecoder(name);
    if (!decoder) {
        name = "windows-1252";
        decoder = OpenDecoder(name);
    }
    if (!decoder) return std::wstring(bytes.begin(), bytes.end()); // no iconv at all: Latin-1
    return DecodeWithIconv(bytes, name, static_cast<iconv_t>(decoder.get()));
}

std::string DecodeTextToUtf8(std::string_view bytes, const std::string& encoding)
{
    std::string_view text = bytes;
    if (encoding == "UTF-8" && EncodingFromBom(text) == encoding) text.remove_prefix(3);
    // Spares the trip through wide characters when the bytes are already the answer. Malformed
    // UTF-8 takes the long way, where U+FFFD replaces what cannot be decoded.
    const bool asIs = (IsAsciiCompatible(encoding) && IsAllAscii(text)) ||
                      (encoding == "UTF-8" && IsWellFormedUtf8(text));
    if (asIs) return std::string(text);
    // Passes `bytes`, not `text`: DecodeText drops the mark itself, and with two marks in a row it
    // would otherwise drop both.
    return Narrow(DecodeText(bytes, encoding));
}

// A character the encoding lacks goes to `substitute` and is no failure. False means that no
// conversion took place, and `bytes` is then empty.
bool EncodeText(std::wstring_view text, const std::string& encoding, std::string& bytes,
                const std::function<std::string(wchar_t)>& substitute)
{
    bytes.clear();
    if (encoding == "replacement") return false;
    if (encoding == "x-user-defined") {
        for (wchar_t c : text) {
            if (c < 0x80) bytes.push_back(static_cast<char>(c));
            else if (c >= 0xF780 && c <= 0xF7FF) bytes.push_back(static_cast<char>(c - 0xF780 + 0x80));
            else bytes += substitute(c);
        }
        return true;
    }
    if (IsAsciiCompatible(encoding) && IsAllAscii(text)) {
        bytes.assign(text.begin(), text.end());
        return true;
    }
    Iconv encoder = OpenEncoder(encoding);
    // Unlike DecodeText there is no fallback, since the output would not be in the encoding the
    // caller asked for.
    if (!encoder) return false;
    const auto cd = static_cast<iconv_t>(encoder.get());
    const bool is1252 = encoding == "windows-1252";
    // What a substitute holds is ASCII, which every encoding here holds; a
    // character refused within it is dropped.
    const auto refused = [&](wchar_t c) {
        // Lets bytes that decoding turned into C1 controls go back unchanged. The range test must
        // precede the cast, which would cut U+0181 down to 0x81.
        if (is1252 && c < 0x100 && IsWindows1252Hole(static_cast<unsigned char>(c))) {
            bytes.push_back(static_cast<char>(c));
            return;
        }
        const std::string stand = substitute(c);
        const std::wstring wide(stand.begin(), stand.end());
        // Goes through the same converter so that its shift state stays in step with `bytes`. The
        // empty callback keeps a refused substitute from asking for another without end.
        EncodeWithIconv(wide, cd, bytes, [](wchar_t) {});
    };
    EncodeWithIconv(text, cd, bytes, refused);
    return true;
}

} // namespace html
