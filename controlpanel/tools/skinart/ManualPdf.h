#pragma once
// ManualPdf: a small PDF writer for the control panel's manual. The source is plain text: a
// first line "# Title", "## Heading" lines, "- " list items, and paragraphs separated by blank
// lines. The PDF uses the standard Helvetica fonts (nothing embedded), A4 pages, text wrapped
// to the page width.
#include <string>

namespace skinart {

// False when the source cannot be read or the PDF cannot be written.
bool writeManualPdf(const std::string& source, const std::string& output);

} // namespace skinart
