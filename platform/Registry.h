// The per-user registry of the Windows programs, as one INI file: $XDG_CONFIG_HOME/tervio/registry.ini
// (XDG_CONFIG_HOME defaults to ~/.config). Each registry key path is one section, named by the
// path as written ("Software\Maker\Program"); its values are the section's keys. Key paths and
// value names match without regard to case, as in the registry. The file is written with mode 0600
// through IniFile (atomic rewrite); its folder is made with mode 0700 when missing.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The registry file of this user; empty when neither XDG_CONFIG_HOME nor HOME is set.
std::string registryFile();

// The string value `name` of key `keyPath`, or nothing when the key or the value is absent.
std::optional<std::string> registryReadString(std::string_view keyPath, std::string_view name);

// Sets the string value; false when the file cannot be written, or when a text could not be read
// back as written (a line break or NUL anywhere, ']' in the key path, '=' in the name, no name).
bool registryWriteString(std::string_view keyPath, std::string_view name, std::string_view value);

}  // namespace platform
