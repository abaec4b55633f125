#pragma once
// StyleGrammar: reads one style-sheet text for a StyleParser2 and hands it every finished rule,
// constant definition and import at once, and every syntax error as a message
// "PARSER ERROR at line N: Expecting ..." (or "... invalid color declaration"). A sheet is always
// read to its end: after an error the grammar skips to a resynchronisation point and goes on.
// One object per text, used by one thread.
//
// The language, for authors of style sheets:
//
//   Sheet        statements, white space and comments (// to the line end, /* ... */).
//   Rule         Selectors "{" Declaration { ";" Declaration } [";"] "}"
//   Selectors    Selector { "," Selector }
//   Selector     Simple { relation Simple }: white space for "anywhere below", "::" for "child of"
//   Simple       Type [".class"] ["#id"] {"[" name op value "]"} {":" ["!"] state}
//                Type is a name or "*", optionally with an argument: TextPanel<Label>.
//                op is one of = ^= $= *= != ; the value is an identifier.
//   Declaration  name ":" value
//   Values       10 (int) 10px 50% 1.5 (float) true false url('file') rgb(r,g,b) rgba(r,g,b,a)
//                #RRGGBB identifier $constant
//   Constants    @define $name value;        Imports  @import url('colon:form:path');
//
// Points to know, which the grammar keeps as they are:
//   - A value that begins with "url", "rgb" or "rgba" (any letter case) is always read as a URL or
//     a colour: «urlaub» and «rgbish» fail with "Expecting (". A value that begins with "true" or
//     "false" is the truth value («trueish» reads true, then fails at «ish»); one that begins with
//     "nan", "inf" or "infinity" (any case) is a number («info» reads infinity, then fails at «o»).
//     Such words can never be identifier values.
//   - "#" takes the low 24 bits of the hexadecimal number and makes it opaque: «#fff» is
//     0xFF000FFF (there is no short form), and «#80FF0000» is 0xFFFF0000 (no alpha). Use rgba()
//     for alpha; its components are 0 to 255, and only their low 8 bits count.
//   - A number is an int only when ";" or "}" follows it (after an optional unit); otherwise, and
//     when it does not fit 32 bits, it is a float, which readers of whole numbers ignore.
//   - Every simple selector begins with a type or "*" («.a {}» is no rule); the class comes
//     before the id; no blanks inside «[a=b]» except after "[" and before "]".
//   - The rule start line (StyleParser2::tRule::line) is the line counted at the last line break
//     read before the rule began, after the previous rule ended: a first rule on line 1 and a rule
//     that begins on the line where the one before it ended have line 0. Each selector records
//     the line on which its rule really begins, for diagnostics.
//   - After an error inside a rule, whatever is left of it up to its "}" is skipped; when the
//     selectors are broken, reading resumes after the "}" of the rule and goes on with whatever
//     follows it (a retried rule that fails there gives the rest to the sheet, which then skips to
//     the end of the line).
#include <cstdint>
#include <memory>
#include <string>

namespace Orvo::Vela {

class StyleParser2;

class StyleGrammar {
public:
    StyleGrammar(StyleParser2* parser, std::string sourceName);
    ~StyleGrammar();
    StyleGrammar(const StyleGrammar&) = delete;
    StyleGrammar& operator=(const StyleGrammar&) = delete;

    // Reads [begin, end) from the start rule; true when the whole text was read, as it always is.
    bool parse(const char* begin, const char* end);
    // The line counter: 1 plus the distinct line breaks read so far.
    uint32_t getLine() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

} // namespace Orvo::Vela
