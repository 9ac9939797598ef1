// The text editors a window test lets the program find: for as long as it lives, PATH names only a
// folder of the test's own holding the stand-ins the test puts there, no desktop session runs
// (XDG_CURRENT_DESKTOP unset) and no editor is named by VISUAL or EDITOR; then all are put back.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class EditorsOnPath {
public:
    explicit EditorsOnPath(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        set("PATH", folder_.string());
        for (const char* name : {"XDG_CURRENT_DESKTOP", "VISUAL", "EDITOR"}) set(name, std::nullopt);
    }
    ~EditorsOnPath() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }
    EditorsOnPath(const EditorsOnPath&) = delete;
    EditorsOnPath& operator=(const EditorsOnPath&) = delete;

    // `program` (one that writes its arguments to its own path + ".args") as the editor `name`;
    // its path.
    std::string add(const std::string& name, const std::string& program) {
        const std::filesystem::path to = folder_ / name;
        std::filesystem::copy_file(program, to, std::filesystem::copy_options::overwrite_existing);
        return to.string();
    }
    // An editor `name` that is found but cannot start: its interpreter does not exist; its path.
    std::string addBroken(const std::string& name) {
        const std::filesystem::path to = folder_ / name;
        std::ofstream(to, std::ios::binary) << "#!/nonexistent/interpreter\n";
        ::chmod(to.c_str(), 0755);
        return to.string();
    }
    // Sets (or, with nullopt, unsets) the environment variable for as long as this lives.
    void set(const char* name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }

private:
    std::filesystem::path folder_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
