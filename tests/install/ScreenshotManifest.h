#pragma once
// The manifest of the user guide's pictures (docs/screenshots/manifest.txt): for each picture,
// the language and page it shows and every language text visible in it, as the program's
// controls held them when the picture was taken. A text line of the file, fields separated by
// tabs:
//   <picture> <language> <page> <key> <form> <text>
// <form> is "text" when the control showed the key's text as it is, "format" when the key's text
// is a pattern that the program filled in with the controller's values (so only its fixed parts
// come from the language file). In <text> a backslash, tab, line feed and carriage return are
// written \\, \t, \n and \r. Blank lines and lines that begin with '#' are comments.
#include <string>
#include <vector>

class CScreenshotManifest {
public:
    struct Entry {
        std::wstring picture;  // file name, e.g. "settings-connected-en.png"
        std::wstring language; // the language file's name, e.g. "English"
        std::wstring page;     // "settings" or "firmware"
        std::wstring key;      // the language-file key
        std::wstring form;     // "text" or "format"
        std::wstring text;     // what the control showed
    };

    // The entry as one line of the file, without its line end.
    static std::wstring Line(const Entry& entry);
    // The entries of the file's text. A line without its six fields, with an empty field
    // other than the text, or with an unknown escape is not taken: it is described in errors
    // (with its line number), so a damaged manifest is never read as a shorter one.
    static std::vector<Entry> Parse(const std::wstring& text, std::vector<std::wstring>& errors);
};
