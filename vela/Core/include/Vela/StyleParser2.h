#pragma once
// StyleParser2: one parse job over a style-sheet text (a file, a stream or a string) and what the
// grammar hands it: the rules, the constants, the imports and the error messages.
//
// A style sheet creates a parser, lets it parse, takes its rules on success and destroys it.
// "@import" is parsed by the same parser, so an imported sheet's rules and constants land in the
// same lists at the place of the import. An import names a style sheet by a colon-form file name:
// a bare or relative name is opened through the target sheet's source ('/' in the name standing
// for ':', as in colon paths), or beside the importing file when there is no target sheet; a full
// path is opened as a file. A sheet that is already being read or was imported before in the job
// (the starting sheet included) is refused with a "recursive import" message and not entered
// again.
//
// Every error is filed per file and line and logged as "Stylesheet error: {file}:{line} - {msg}"
// through StyleSheetErrorsLogSource. A text from a stream or a string is filed under the current
// file, which is empty unless a file or an import is being read. Main thread only.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <Vosk/CharSequence.h>
#include <Vosk/FileName.h>
#include <Vosk/Stream.h>
#include <Vosk/Symbol.h>

#include "Vela/Property.h"
#include "Vela/Selector.h"

namespace Orvo::Vela {

class StyleSheet;

class StyleParser2 {
public:
    // The byte-order mark found at the start of a buffer.
    enum eEncoding : int32_t {
        eEncodingNone = 0,
        eEncodingUTF8 = 1,    // EF BB BF
        eEncodingUTF16BE = 2, // FE FF
        eEncodingUTF16LE = 3, // FF FE
        eEncodingUTF32BE = 4, // 00 00 FE FF
        eEncodingUTF32LE = 5, // FF FE 00 00
    };

    // Parse records that the grammar fills.
    struct tStateSelector {
        bool negated = false; // written with "!"
        orvo::symbol name;
    };
    struct tAttrSelector {
        orvo::symbol name;
        AttibuteSelector::eRule op = AttibuteSelector::eEquals;
        std::string value;
    };
    struct tSimpleSelector {
        std::string type; // the type name, or "*"
        std::string typeArgument;
        std::string styleClass;
        std::string id;
        std::vector<tStateSelector> states;
        std::vector<tAttrSelector> attributes;
        bool relation = false; // joined to the one before by "::" (true) or white space (false)
    };
    struct tPropertyValue {
        Property::tValue value;
        Property::eUnit unit = Property::eUnitNone;
    };
    struct tConstant {
        std::string name; // without "$"
        tPropertyValue value;
    };
    struct tRule {
        std::vector<Selector> selectors;
        std::vector<Property> properties; // in written order
        uint32_t line = 0;                // see StyleGrammar.h for how it is counted
    };
    using tErrors = std::map<std::string, std::multimap<uint32_t, std::string>>;

    // The source name a string is parsed under.
    static const char* const s_stringSourceName;

    explicit StyleParser2(StyleSheet* target = nullptr);
    StyleParser2(const StyleParser2&) = delete;
    StyleParser2& operator=(const StyleParser2&) = delete;

    // Opens the file (an item of a container file when it names a sub-path) and parses it under
    // its name and extension. False when it cannot be opened or does not parse.
    bool processFile(const Vosk::FileName& file);
    // The most a style sheet may hold (ours hold about 10 KiB); a larger one is not parsed.
    static constexpr std::size_t kMaxStreamBytes = std::size_t(4) << 20;

    // Parses every byte the stream's storage holds, from its start; an optional UTF-8 mark is
    // skipped. False without an open storage, when the text does not parse, or when more than
    // kMaxStreamBytes arrive, which is said in one line ("Stylesheet error: <name> ...").
    bool processStream(Vosk::Stream& stream, const std::string& sourceName);
    // Sets the encoding from the buffer's first bytes (a buffer shorter than 4 bytes has none).
    void checkBOM(const std::string& buffer);
    // Parses the buffer after its mark. UTF-16 and UTF-32 are refused ("Unsupported buffer
    // encoding" at line 0). True when the whole text was read, as it always is.
    bool processBuffer(const std::string& buffer, const std::string& sourceName);
    // Parses the text as it stands, under s_stringSourceName; the sequence form stops at a NUL.
    bool processString(const std::string& text);
    bool processString(Vosk::CharSequence text);

    // Called by the grammar while it reads; `line` is its current line.
    void addRule(const tRule& rule);
    // A name already defined keeps its first value, and "constant already defined" is filed.
    void addConstant(uint32_t line, const tConstant& constant);
    // The constant's value, or the int 0 without unit and a "use of undefined constant" message.
    tPropertyValue getConstValue(const std::string& name, uint32_t line);
    void processImport(uint32_t line, const std::string& url);
    // Files the message under the current file.
    void addErrorMessage(uint32_t line, const std::string& message);
    void addErrorMessage(const std::string& file, uint32_t line, const std::string& message);

    StyleSheet* getTarget() const { return m_pTarget; }
    const std::vector<tRule>& getRules() const { return m_collRules; }
    const std::map<std::string, tPropertyValue>& getConstants() const { return m_collConstants; }
    const tErrors& getErrors() const { return m_collErrors; }
    eEncoding getEncoding() const { return m_eEncoding; }
    const Vosk::FileName& getCurrentFile() const { return m_currentFile; }
    // Full paths of every sheet entered through "@import" in this job.
    const std::set<std::string>& getImportedFiles() const { return m_collImportedFiles; }

private:
    bool parseText(const char* begin, const char* end, const std::string& sourceName);
    // The key of the sheet the job starts with, so that importing it again is refused.
    void noteStartingSheet(const std::string& sourceName);

    StyleSheet* m_pTarget;
    std::vector<tRule> m_collRules;
    std::map<std::string, tPropertyValue> m_collConstants;
    tErrors m_collErrors;
    eEncoding m_eEncoding = eEncodingNone;
    Vosk::FileName m_currentFile;
    std::set<std::string> m_collImportedFiles;
    std::string m_strStartingKey;
    int m_iDepth = 0; // nesting of texts being read
};

} // namespace Orvo::Vela
