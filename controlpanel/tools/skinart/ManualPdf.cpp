/*
 * Turns a small Markdown-like text into an A4 PDF written by hand, with no PDF library. The source
 * is first read into a list of blocks (title, heading, paragraph, item). Each block is then
 * wrapped and placed by the layout, which collects one content stream per page. Last, the streams
 * are wrapped in numbered PDF objects, followed by the table of their byte offsets. Object numbers
 * and offsets follow from the order of appending, so a step moved there breaks the references.
 */
#include "ManualPdf.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace skinart {

namespace {

constexpr float kPageWidth = 595, kPageHeight = 842, kMargin = 64;

// Approximate Helvetica advance widths in thousandths of the font size, for wrapping.
float charWidth(char c, bool bold)
{
    float w;
    if (c == ' ' || c == 'i' || c == 'j' || c == 'l' || c == '.' || c == ',' || c == '\'' || c == ':' ||
        c == ';' || c == '!' || c == '|')
        w = 278;
    else if (c == 'f' || c == 't' || c == 'r' || c == '(' || c == ')' || c == '-' || c == '/')
        w = 333;
    else if (c == 'm' || c == 'w' || c == 'M' || c == 'W')
        w = 833;
    else if (c >= 'A' && c <= 'Z')
        w = 667;
    else
        w = 556;
    return bold ? w * 1.05f : w;
}

// Sums the widths in points: "Mail" at size 10.5 is (833 + 556 + 278 + 278) * 10.5 / 1000, about
// 20.4.
float textWidth(const std::string& text, float size, bool bold)
{
    float w = 0;
    for (char c : text)
        w += charWidth(c, bold);
    return w * size / 1000;
}

// A PDF string stands between parentheses, so a bare parenthesis or backslash in the text could
// end it early or be read as an escape.
std::string escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

struct Block {
    enum eKind { eTitle, eHeading, eParagraph, eItem } kind;
    std::string text;
};

struct Layout {
    std::vector<std::string> pages; // content streams
    std::string current;
    // Baseline of the last line, counted up from the page's bottom edge as PDF does; it starts at
    // 778 and falls.
    float y = kPageHeight - kMargin;

    void newPage()
    {
        pages.push_back(current);
        current.clear();
        y = kPageHeight - kMargin;
    }
    void line(const std::string& text, float x, float size, bool bold, float leading)
    {
        // A baseline exactly on the margin still fits: from 778, 51 lines of leading 14 end at 64,
        // and the next one opens a page.
        if (y - leading < kMargin)
            newPage();
        y -= leading;
        char head[96];
        std::snprintf(head, sizeof head, "BT /%s %.1f Tf %.1f %.1f Td (", bold ? "F2" : "F1", size, x, y);
        current += head + escape(text) + ") Tj ET\n";
    }
    // Wraps the text into lines no wider than the room from x to the right margin.
    void paragraph(const std::string& text, float x, float size, bool bold, float leading,
                   const std::string& lead = "")
    {
        std::istringstream words(text);
        std::string word, lineText;
        bool first = true;
        const float room = kPageWidth - kMargin - x;
        auto flush = [&] {
            // The lead is drawn first with leading 0, so a page break it causes happens before the
            // text, and both share one baseline.
            if (first && !lead.empty())
                line(lead, x - 12, size, bold, 0);
            line(lineText, x, size, bold, first && !lead.empty() ? 0 : leading);
            first = false;
            lineText.clear();
        };
        // Takes the first line's leading here, since flush then passes 0 for both lead and text.
        if (!lead.empty())
            y -= leading;
        while (words >> word) {
            const std::string candidate = lineText.empty() ? word : lineText + " " + word;
            // A single word wider than the room is not split; it gets a line of its own and runs
            // past the margin.
            if (!lineText.empty() && textWidth(candidate, size, bold) > room)
                flush();
            lineText = lineText.empty() ? word : lineText + " " + word;
        }
        if (!lineText.empty())
            flush();
    }
};

} // namespace

bool writeManualPdf(const std::string& source, const std::string& output)
{
    std::ifstream in(source);
    if (!in)
        return false;
    std::vector<Block> blocks;
    std::string text, lineText;
    // Ends the paragraph being gathered; called before another block is added, so that blocks keep
    // the source's order.
    auto close = [&] {
        if (!text.empty())
            blocks.push_back({Block::eParagraph, text});
        text.clear();
    };
    while (std::getline(in, lineText)) {
        if (lineText.rfind("## ", 0) == 0) {
            close();
            blocks.push_back({Block::eHeading, lineText.substr(3)});
        } else if (lineText.rfind("# ", 0) == 0) {
            close();
            blocks.push_back({Block::eTitle, lineText.substr(2)});
        } else if (lineText.rfind("- ", 0) == 0) {
            close();
            blocks.push_back({Block::eItem, lineText.substr(2)});
        } else if (lineText.empty()) {
            close();
        } else if (!blocks.empty() && blocks.back().kind == Block::eItem && text.empty() &&
                   lineText.rfind("  ", 0) == 0) {
            blocks.back().text += " " + lineText.substr(2); // an item's continuation line
        } else {
            text += (text.empty() ? "" : " ") + lineText;
        }
    }
    // The last paragraph may have no blank line after it.
    close();

    Layout layout;
    for (const Block& b : blocks) {
        switch (b.kind) {
        case Block::eTitle:
            layout.paragraph(b.text, kMargin, 20, true, 24);
            layout.y -= 8;
            break;
        case Block::eHeading:
            layout.y -= 10;
            layout.paragraph(b.text, kMargin, 13, true, 17);
            break;
        case Block::eParagraph:
            layout.y -= 5;
            layout.paragraph(b.text, kMargin, 10.5f, false, 14);
            break;
        case Block::eItem:
            layout.paragraph(b.text, kMargin + 14, 10.5f, false, 14, "-");
            break;
        }
    }
    // Lines reach the pages only through this call, so the last page needs it; an empty source
    // gives one blank page.
    layout.newPage();

    // Objects: 1 catalog, 2 page tree, 3 and 4 fonts, then per page its page and its content.
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (size_t i = 0; i < layout.pages.size(); ++i)
        kids += std::to_string(5 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(layout.pages.size()) +
                      " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    objects.push_back(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    for (size_t i = 0; i < layout.pages.size(); ++i) {
        objects.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R "
            "/F2 4 0 R >> >> /Contents " +
            std::to_string(6 + 2 * i) + " 0 R >>");
        const std::string& content = layout.pages[i];
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "endstream");
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The offset must be taken before the object is appended, as it points at the object's
        // number.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[24];
        // The format requires entries of exactly 20 bytes, hence the padded digits and the space
        // before the newline.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    // Binary, because a translated newline would shift the offsets.
    std::ofstream out(output, std::ios::binary);
    out << pdf;
    // Also false when the output could not be opened.
    return static_cast<bool>(out.flush());
}

} // namespace skinart
