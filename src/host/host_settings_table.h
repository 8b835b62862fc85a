// The host settings, one row each: the one list from which `kinema --help`,
// the manual page's ENVIRONMENT section and the README's table of host
// settings are made (the README's is checked against it), in this order.
// Words between backticks are typed as they stand: code in the README, bold
// in the manual page, plain in --help.
#pragma once

#include <span>
#include <string>

namespace kinema::host {

struct HostSettingRow {
  const char* variable;   // KINEMA_VIDEO
  const char* form;       // what --help shows after '=': "window|none", "DIR"
  const char* help;       // --help's words
  const char* values;     // the values and what each does (the README's and the manual's)
  const char* byDefault;  // the default ("none": unset)
};

std::span<const HostSettingRow> HostSettingRows();

// "  KINEMA_VIDEO=window|none          a window, or headless ..." lines.
std::string HostSettingsHelp();
// The ENVIRONMENT section's entries, in troff (.TP, the variable in bold).
std::string HostSettingsManual();
// The README's table: its head and a row for each setting.
std::string HostSettingsReadmeTable();

}  // namespace kinema::host
