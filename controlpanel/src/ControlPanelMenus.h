#pragma once
// The control panel's menu bar: File (start at login, start hidden), View (tooltips) and Help
// (the manuals beside the application, the maker's web pages, About), after the framework's
// application menu. Check marks are set by the application when the framework asks.
#include <Mirra/Menu.h>

#include <filesystem>
#include <string>
#include <vector>

// The PDF manuals in `folder` (visible files whose names end ".pdf", any case), ordered by name,
// at most kMaxManuals of them; empty when the folder is missing. Needs the core library's file
// types (FileTypeManager::init).
std::vector<std::filesystem::path> findHelpDocuments(const std::filesystem::path& folder);

// The product page and the knowledge base on the maker's site (the host is a build setting).
std::string productPageURL();
std::string knowledgeBaseURL();

// Fills a created menu bar; the manuals become "Open Manual" items CmdOpenManual + index, titled
// with their file names, and without manuals there is no such submenu. The submenus belong to the
// bar's items; the bar itself stays the caller's.
void buildMenuBar(Orvo::Mirra::HMenuBar& bar, const std::vector<std::filesystem::path>& manuals);
