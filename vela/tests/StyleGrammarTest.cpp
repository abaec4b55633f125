// Golden tables of the style-sheet grammar: each text is parsed as a string and the canonical dump
// of its rules (with their start lines), selectors, typed values and messages is compared.
#include <gtest/gtest.h>

#include "StyleParseDump.h"

using style_test::parseAndDump;

namespace {

// Checks the style-sheet grammar from end to end: a sheet's source goes in and the whole dumped
// result must match a golden string exactly. Each test hands one table of source and expected text
// to expectGolden, which sends the rows one by one through parseAndDump. A dump puts the rules
// first and the messages after them, whatever order they arose in. The rows share no state,
// because parseAndDump builds a new parser for each call, so constants or errors of one row cannot
// reach the next and rows may be added or moved freely.
struct GoldenCase {
    // Sheet source as a C string, so it ends at its first NUL and a NUL inside the text cannot be
    // tested here. Line endings matter: rows spell out \n, \r and \r\n because the expected start
    // lines and error lines depend on them.
    const char* text;
    // The complete expected output. A rule line and an error line both end in a newline, and an
    // empty string means that the text gave neither rules nor messages. For a text parsed as a
    // string the file name is empty, hence "error :1" with nothing before the colon.
    const char* dump;
};

// Takes the rows as a vector so that a test can pass its table as one braced list. parseAndDump
// returns a std::string, so the comparison with the golden text is by content and not by pointer,
// and a difference in spacing or in the order of messages is a failure.
void expectGolden(const std::vector<GoldenCase>& cases)
{
    // EXPECT_EQ lets the remaining rows run after a mismatch, so one change to the grammar shows
    // all the rows it affects. Since all rows fail on this same source line, the text is added to
    // the message to tell them apart.
    for (const GoldenCase& c : cases)
        EXPECT_EQ(parseAndDump(c.text), c.dump) << "text: " << c.text;
}

} // namespace

// Values: numbers, truth values, urls, colours, identifiers.
TEST(StyleGrammarTest, ValuesAreTypedAsTheyAreRead)
{
    // The number after the slash is the unit: 0 none, 1 px, 2 percent, 3 truth value, 4 url, 5
    // identifier, 6 colour. Whole numbers stay "i" while they fit a signed 32-bit int: 2147483647
    // does, 2147483648 turns into a float and prints as 2.14748e+09. A # colour is read as a plain
    // hex number with the top byte set to FF, so #fff gives 0xFF000FFF and #80FF0000 gives
    // 0xFFFF0000. Parts of rgb() keep their low eight bits: 300 - 256 = 44 = 0x2C. A value that
    // fails inside its own syntax leaves "-/0", while stray text after a complete value drops the
    // rule.
    expectGolden({
        {"A { x: 10; }", "rule@0 A { x=i10/0; }\n"},
        {"A { x: 10px }", "rule@0 A { x=i10/1; }\n"},
        {"A { x: 10.0; }", "rule@0 A { x=f10/0; }\n"},
        {"A { x: 10", "error :1 PARSER ERROR at line 1: Expecting } or ;\n"},
        {"A { x: 3000000000; }", "rule@0 A { x=f3e+09/0; }\n"},
        {"A { x: -5; y: +5%; z: .5; w: 5.; }", "rule@0 A { x=i-5/0; y=i5/2; z=f0.5/0; w=f5/0; }\n"},
        {"A { x: 5em; }", "error :1 PARSER ERROR at line 1: Expecting } or ;\n"},
        {"A { x: inf; y: Infinity; z: -INF; w: nan(abc); }",
         "rule@0 A { x=finf/0; y=finf/0; z=f-inf/0; w=fnan/0; }\n"},
        {"A { x: info; }", "error :1 PARSER ERROR at line 1: Expecting } or ;\n"},
        {"A { x: nancy; }", "error :1 PARSER ERROR at line 1: Expecting } or ;\n"},
        {"A { x: nan(; }", "error :1 PARSER ERROR at line 1: Expecting } or ;\n"},
        {"A { x: 1e5; y: 1e; }", "error :1 PARSER ERROR at line 1: Expecting } or ;\n"},
        {"A { x: true; y: True; }", "rule@0 A { x=btrue/3; y=s'True'/5; }\n"},
        {"A { x: trueish; }", "error :1 PARSER ERROR at line 1: Expecting } or ;\n"},
        {"A { x: urlaub; }", "rule@0 A { x=-/0; }\nerror :1 PARSER ERROR at line 1: Expecting (\n"},
        {"A { x: rgbish; }", "rule@0 A { x=-/0; }\nerror :1 PARSER ERROR at line 1: Expecting (\n"},
        {"A { x: #fff; y: #80FF0000; }", "rule@0 A { x=u0xFF000FFF/6; y=u0xFFFF0000/6; }\n"},
        {"A { x: #123456789; }",
         "rule@0 A { x=-/0; }\nerror :1 PARSER ERROR at line 1: Expecting unsigned-integer\n"},
        {"A { x: rgb(300, 0, 0); y: rgba(255,0,0,128); z: RGB( 1 , 2 , 3 ); }",
         "rule@0 A { x=u0xFF2C0000/6; y=u0x80FF0000/6; z=u0xFF010203/6; }\n"},
        {"A { x: rgb(1,2); y: 1 }", "rule@0 A { x=u0x00000000/6; y=i1/0; }\nerror :1 PARSER ERROR at line 1: "
                                    "invalid color declaration\n"},
        {"A { x: url('a\"b'); y: URL( \"c'd\" ); }", "rule@0 A { x=s'a\"b'/4; y=s'c'd'/4; }\n"},
        {"A { x: url('ab\nc'); }", "rule@0 A { x=-/0; }\nerror :1 PARSER ERROR at line 1: Expecting '\n"},
        {"A { x: Sans; y: _a-b; }", "rule@0 A { x=s'Sans'/5; y=s'_a-b'/5; }\n"},
        {"A { x: rgb(1,2,3,4,); }", "rule@0 A { x=-/0; }\nerror :1 PARSER ERROR at line 1: invalid color "
                                    "declaration\nerror :1 PARSER ERROR at line 1: Expecting )\n"},
        {"A { x: rgba(1,2,3); }",
         "rule@0 A { x=u0x00000000/6; }\nerror :1 PARSER ERROR at line 1: invalid color declaration\n"},
        {"A { x: 2147483647; y: 2147483648; z: -2147483648; }",
         "rule@0 A { x=i2147483647/0; y=f2.14748e+09/0; z=i-2147483648/0; }\n"},
        {"A { x: #; }", "rule@0 A { x=-/0; }\nerror :1 PARSER ERROR at line 1: Expecting unsigned-integer\n"},
        {"A { x: $; }", "rule@0 A { x=-/0; }\nerror :1 PARSER ERROR at line 1: Expecting Identifier\n"},
        {"A { x: url(); }", "rule@0 A { x=-/0; }\nerror :1 PARSER ERROR at line 1: Expecting string\n"},
        {"A { x: url('a' x); }", "rule@0 A { x=-/0; }\nerror :1 PARSER ERROR at line 1: Expecting )\n"},
    });
}

// Selectors: simple selectors, relations, attributes, states, type arguments.
TEST(StyleGrammarTest, SelectorsAndRelations)
{
    // A selector is dumped from its last element outwards, so "A B C::D E" becomes "E < D :: C < B
    // < A". Class, id, attributes and states must come in that order, which is why "Button#b.a"
    // fails. State names without a descriptor parse but leave no trace, as :e:!f shows beside
    // :over:!focus, and states on an ancestor are not dumped at all. A repeated attribute with the
    // same operator keeps the last value: [a=b][a=c] gives [a=c]. A bad attribute such as [a=1] is
    // reported and left out, yet the rule survives without it.
    expectGolden({
        {"Button.a#b[c=d]:e:!f { x: 1 }", "rule@0 Button.a#b[c=d] { x=i1/0; }\n"},
        {"Button.a#b[c=d]:over:!focus { x: 1 }", "rule@0 Button.a#b[c=d]:over:!focus { x=i1/0; }\n"},
        {"Button#b.a { x: 1 }",
         "error :1 PARSER ERROR at line 1: Expecting selector relation operator or {\n"},
        {".a { x: 1 }", "error :1 PARSER ERROR at line 1: Expecting statement, whitespace or eoi\n"},
        {"#b { x: 1 }", "error :1 PARSER ERROR at line 1: Expecting statement, whitespace or eoi\n"},
        {"Button. { x: 1 } Button# { y: 1 } Button.1x-y { z: 1 }",
         "rule@0 Button { x=i1/0; }\nrule@0 Button { y=i1/0; }\nrule@0 Button.1x-y { z=i1/0; }\n"},
        {"A B { x: 1 } A /* c */ B { x: 1 }", "rule@0 B < A { x=i1/0; }\nrule@0 B < A { x=i1/0; }\n"},
        {"A\n   B { x: 1 }", "rule@0 B < A { x=i1/0; }\n"},
        {"A::B { x: 1 } A :: B { x: 1 }", "rule@0 B :: A { x=i1/0; }\nrule@0 B :: A { x=i1/0; }\n"},
        {"A :hover { x: 1 }", "error :1 PARSER ERROR at line 1: Expecting selector relation operator or {\n"},
        {"A:::B { x: 1 }", "error :1 PARSER ERROR at line 1: Expecting selector relation operator or {\n"},
        {"A , B { x: 1 } A,B{ x: 1 }", "rule@0 A | B { x=i1/0; }\nrule@0 A | B { x=i1/0; }\n"},
        {"A,\nB { x: 1 }", "rule@0 A | B { x=i1/0; }\n"},
        {"A, { x: 1 }", "error :1 PARSER ERROR at line 1: Expecting selector relation operator or {\n"},
        {"A[a=b] { x: 1 } A[ a=b ] { x: 1 }", "rule@0 A[a=b] { x=i1/0; }\nrule@0 A[a=b] { x=i1/0; }\n"},
        {"A[a = b] { x: 1 }",
         "rule@0 A { x=i1/0; }\nerror :1 PARSER ERROR at line 1: Expecting unnamed-rule\n"},
        {"A[a=1] { x: 1 }", "rule@0 A { x=i1/0; }\nerror :1 PARSER ERROR at line 1: Expecting Identifier\n"},
        {"A[a!=b][c^=d][e$=f][g*=h] { x: 1 }", "rule@0 A[a!=b][c^=d][e$=f][g*=h] { x=i1/0; }\n"},
        {"TextPanel<Label> { x: 1 } TextPanel< Label > { x: 1 }",
         "rule@0 TextPanel<Label> { x=i1/0; }\nrule@0 TextPanel<Label> { x=i1/0; }\n"},
        {"*<X> { x: 1 }", "rule@0 * { x=i1/0; }\n"},
        {"A<> { x: 1 }", "error :1 PARSER ERROR at line 1: Expecting Identifier\nerror :1 PARSER ERROR at "
                         "line 1: Expecting selector relation operator or {\n"},
        {"A<B { x: 1 }", "error :1 PARSER ERROR at line 1: Expecting >\nerror :1 PARSER ERROR at line 1: "
                         "Expecting selector relation operator or {\n"},
        {"A B::C { x: 1 }", "rule@0 C :: B < A { x=i1/0; }\n"},
        {"A:hover B { x: 1 }", "rule@0 B < A { x=i1/0; }\n"},
        {"A[a=b][a=c] { x: 1 }", "rule@0 A[a=c] { x=i1/0; }\n"},
        {"A[a=b][a=b] { x: 1 }", "rule@0 A[a=b] { x=i1/0; }\n"},
        {"A[] { x: 1 }",
         "rule@0 A { x=i1/0; }\nerror :1 PARSER ERROR at line 1: Expecting attribute declaration\n"},
        {"A[a=b { x: 1 }", "error :1 PARSER ERROR at line 1: Expecting ]\nerror :1 PARSER ERROR at line 1: "
                           "Expecting selector relation operator or {\n"},
        {"A:! { x: 1 }", "error :1 PARSER ERROR at line 1: Expecting Identifier\nerror :1 PARSER ERROR at "
                         "line 1: Expecting selector relation operator or {\n"},
        {"A B C::D E { x: 1 }", "rule@0 E < D :: C < B < A { x=i1/0; }\n"},
    });
}

// Rules, constants and imports; start lines.
TEST(StyleGrammarTest, RulesConstantsAndImports)
{
    expectGolden({
        {"A { x: 1; } A { x: 1 } A { x: 1 ; }",
         "rule@0 A { x=i1/0; }\nrule@0 A { x=i1/0; }\nrule@0 A { x=i1/0; }\n"},
        {"A { } A { ; }", ""},
        {"A { x: 1;; }", "error :1 PARSER ERROR at line 1: Expecting } or ;\n"},
        {"/* a /* b */ A { x: 1 }", "rule@0 A { x=i1/0; }\n"},
        {"/* a A { x: 1 }", "error :1 PARSER ERROR at line 1: Expecting statement, whitespace or eoi\n"},
        {"@define $c 3; A { x: $c; }", "rule@0 A { x=i3/0; }\n"},
        {"@define$c 3;", "error :1 PARSER ERROR at line 1: Expecting WS\n"},
        {"@import 'x.txt';", "error :1 PARSER ERROR at line 1: Expecting URL\n"},
        {"A { x: 1; y: 2 }", "rule@0 A { x=i1/0; y=i2/0; }\n"},
        {"A, B { x: 1 }", "rule@0 A | B { x=i1/0; }\n"},
        {"\nA { x: 1 }\nB { y: 2 }", "rule@2 A { x=i1/0; }\nrule@3 B { y=i2/0; }\n"},
        {"A { x: 1 } B { y: 2 }", "rule@0 A { x=i1/0; }\nrule@0 B { y=i2/0; }\n"},
        {"@define $c 5; @define $c 6; A { x: $c }",
         "rule@0 A { x=i5/0; }\nerror :1 PARSER ERROR at line 1: constant already defined\n"},
        {"A { x: $undefined; }",
         "rule@0 A { x=i0/0; }\nerror :1 PARSER ERROR at line 1: use of undefined constant undefined\n"},
        {"@define $a 1;\n@define $b $a;\nA { x: $b; y: $a }", "rule@3 A { x=i1/0; y=i1/0; }\n"},
        {"@define $c url('x');\nA { x: $c }", "rule@2 A { x=s'x'/4; }\n"},
        {"@define $c 1.5 ;", ""},
        {"@define $c", "error :1 PARSER ERROR at line 1: Expecting WS\n"},
        {"@define $c 1", "error :1 PARSER ERROR at line 1: Expecting ;\n"},
        {"@import url('a') x;", "error :1 PARSER ERROR at line 1: Failed to import stylesheet :a\nerror :1 "
                                "PARSER ERROR at line 1: Expecting ;\n"},
        {"A B", "error :1 PARSER ERROR at line 1: Expecting selector relation operator or {\n"},
        {"A {", "error :1 PARSER ERROR at line 1: Expecting } or ;\n"},
        {"A { x",
         "error :1 PARSER ERROR at line 1: Expecting :\nerror :1 PARSER ERROR at line 1: Expecting } or ;\n"},
        {"A { x:", "error :1 PARSER ERROR at line 1: Expecting sequence\nerror :1 PARSER ERROR at line 1: "
                   "Expecting } or ;\n"},
        {"A { x: 1", "error :1 PARSER ERROR at line 1: Expecting } or ;\n"},
        {"  ", ""},
        {"", ""},
        {"// only\n", ""},
        {"A { x: 1 } // c\nB { y: 1 }", "rule@0 A { x=i1/0; }\nrule@2 B { y=i1/0; }\n"},
    });
}

// Errors, recovery and line counting.
TEST(StyleGrammarTest, ErrorsRecoveryAndLineCounting)
{
    expectGolden({
        {"A { x: #zz; y: 2 } B { x: #zz; y: 2 }",
         "rule@0 A { x=-/0; }\nrule@0 B { x=i0/0; }\nerror :1 PARSER ERROR at line 1: Expecting "
         "unsigned-integer\nerror :1 PARSER ERROR at line 1: Expecting unsigned-integer\n"},
        {"A { x 1; y: 2 }", "rule@0 A { x=-/0; }\nerror :1 PARSER ERROR at line 1: Expecting :\n"},
        {"A { x: ; y: 2 }", "rule@0 A { x=-/0; }\nerror :1 PARSER ERROR at line 1: Expecting sequence\n"},
        {"A[a]:b { y: 1 }",
         "rule@0 A { y=i1/0; }\nerror :1 PARSER ERROR at line 1: Expecting unnamed-rule\n"},
        {"A:( { x: 1 }\nB { y: 2 }", "error :1 PARSER ERROR at line 1: Expecting Identifier\nerror :2 PARSER "
                                     "ERROR at line 2: Expecting selector relation operator or {\n"},
        {"A B:\n{ x: 1 }", "rule@0 A { x=i1/0; }\nerror :1 PARSER ERROR at line 1: Expecting Identifier\n"},
        {"A { x: #zz /* } */ ; y: 2 }",
         "rule@0 A { x=-/0; }\nerror :1 PARSER ERROR at line 1: Expecting unsigned-integer\n"},
        {"@define $c;\nA { x: 1 }", "rule@2 A { x=i1/0; }\nerror :1 PARSER ERROR at line 1: Expecting WS\n"},
        {"@import url(x.txt);\nA { x: 1 }",
         "rule@2 A { x=i1/0; }\nerror :1 PARSER ERROR at line 1: Expecting string\n"},
        {"}\nA { x: 1 }",
         "rule@2 A { x=i1/0; }\nerror :1 PARSER ERROR at line 1: Expecting statement, whitespace or eoi\n"},
        {"A { ;\n\n\n}\nx", "error :5 PARSER ERROR at line 5: Expecting selector relation operator or {\n"},
        {"A { x: 1 }\r\nB { y: 2 }\r\nC { z: #; }",
         "rule@0 A { x=i1/0; }\nrule@2 B { y=i2/0; }\nrule@3 C { z=i0/0; }\nerror :3 PARSER ERROR at line 3: "
         "Expecting unsigned-integer\n"},
        {"A { x: 1 }\rB { y: 2 }\rC { z: #; }",
         "rule@0 A { x=i1/0; }\nrule@2 B { y=i2/0; }\nrule@3 C { z=i0/0; }\nerror :3 PARSER ERROR at line 3: "
         "Expecting unsigned-integer\n"},
        {"A:(\rB { y: 2 }\rC { z: #; }\n",
         "error :1 PARSER ERROR at line 1: Expecting Identifier\nerror :2 PARSER ERROR at line 2: Expecting "
         "selector relation operator or {\n"},
        {"A { x: rgb(1,2) }",
         "rule@0 A { x=u0x00000000/6; }\nerror :1 PARSER ERROR at line 1: invalid color declaration\n"},
        {"A { x: 1 }}} B { y: 2 }",
         "rule@0 A { x=i1/0; }\nerror :1 PARSER ERROR at line 1: Expecting statement, whitespace or eoi\n"},
        {"A { x: 1 } ; B { y: 2 }",
         "rule@0 A { x=i1/0; }\nerror :1 PARSER ERROR at line 1: Expecting statement, whitespace or eoi\n"},
        {"A { x: 1 /* } */ }", "rule@0 A { x=i1/0; }\n"},
        {"A[a=b // ]\n] { x: 1 }", "rule@2 A[a=b] { x=i1/0; }\n"},
        {"A { x: url('a }",
         "error :1 PARSER ERROR at line 1: Expecting '\nerror :1 PARSER ERROR at line 1: Expecting } or ;\n"},
        {"{ x: 1 }\nA { y: 1 }",
         "rule@2 A { y=i1/0; }\nerror :1 PARSER ERROR at line 1: Expecting statement, whitespace or eoi\n"},
        {"A { x: 1 }\n\xc3\xa4 B { y: 2 }\nC { z: 3 }",
         "rule@0 A { x=i1/0; }\nrule@3 C { z=i3/0; }\nerror :2 PARSER ERROR at line 2: Expecting statement, "
         "whitespace or eoi\n"},
        {"A { x: 'q' }", "rule@0 A { x=-/0; }\nerror :1 PARSER ERROR at line 1: Expecting sequence\n"},
        {"A:b:( { x: 1 }\nB { y: 1 }", "error :1 PARSER ERROR at line 1: Expecting Identifier\nerror :2 "
                                       "PARSER ERROR at line 2: Expecting selector relation operator or {\n"},
        {"A\n, B { x: 1 }\nC { y: #; }", "rule@0 A | B { x=i1/0; }\nrule@3 C { y=i0/0; }\nerror :3 PARSER "
                                         "ERROR at line 3: Expecting unsigned-integer\n"},
        {"A { x: 1\n}\nB { y: #; }", "rule@0 A { x=i1/0; }\nrule@3 B { y=i0/0; }\nerror :3 PARSER ERROR at "
                                     "line 3: Expecting unsigned-integer\n"},
        {"A /* 1\n2\r\n3\r4 */ { x: 1 }\nB { y: #; }",
         "rule@0 A { x=i1/0; }\nrule@5 B { y=i0/0; }\nerror :5 PARSER ERROR at line 5: Expecting "
         "unsigned-integer\n"},
        {"A { x: 1 }\n/* x\n",
         "rule@0 A { x=i1/0; }\nerror :2 PARSER ERROR at line 2: Expecting statement, whitespace or eoi\n"},
        {"A { x: #zz // }\n } B { y: 1 }\nC { z: #; }",
         "rule@0 A { x=-/0; }\nrule@0 B { y=i1/0; }\nrule@3 C { z=i0/0; }\nerror :1 PARSER ERROR at line 1: "
         "Expecting unsigned-integer\nerror :3 PARSER ERROR at line 3: Expecting unsigned-integer\n"},
        {"A { x: 1 } B:( { y: 1 } C { z: 1 }\nD { w: 1 }",
         "rule@0 A { x=i1/0; }\nerror :1 PARSER ERROR at line 1: Expecting Identifier\nerror :2 PARSER ERROR "
         "at line 2: Expecting selector relation operator or {\n"},
    });
}
