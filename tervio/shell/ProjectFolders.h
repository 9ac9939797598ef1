// The file work of the project folder manager: the project folders below the road folder, the
// design files a folder shows, copying a project from a removable drive, and deleting design files
// with their companions or a whole project folder. Masks match without regard to case. Nothing
// here changes the working directory; removing is done only strictly inside the road folder, and a
// symbolic link is removed itself, never followed.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The files both lists show, and the files a copy from the removable drive takes.
inline constexpr const char* kDisplayMask = "*.lin;*.pxy;*.vl1;*.DXF;*.kof;*.XML;*.csv;*.gt;*.xyz;*.geoid;*.prm;*.vgp;*.xrd";
inline constexpr const char* kCopyMask =
    "*.lin;*.prf;*.skv;*.pxy;*.vl1;*.lpl;*.tvv;*.sa0;*.DXF;*.ovb;*.kof;*.XML;*.gt;*.xyz;*.geoid;*.prm;*.vgp;*.xrd;*.plf;*.desc";

// A folder path as the manager keeps it: absolute, with a trailing '/'.
std::string FolderPath(const std::string& folder);

// The folders directly below `root`, sorted; "." and ".." are never among them, nor the hidden
// folders a download stages in.
std::vector<std::string> SubFolders(const std::string& root);

// The index of the folder to preselect for `lastFilePath`: every folder whose name occurs in the
// part after the folder named ROAD (any case) matches, and the last match wins; -1 for none.
int PreselectedFolder(const std::vector<std::string>& folders, const std::string& lastFilePath);

// The files that deleting `file` of `folder` removes: N.LIN takes N.lin, N.prf, N.skv; N.VL1 takes
// N.VL1, N.lpl, N.tvv, N.sa0, N.ovb; any other file itself. Only those that exist (any case).
std::vector<std::string> DeleteSet(const std::string& folder, const std::string& file);

// The question before a folder is deleted, for the names of its files.
std::string DeleteFolderQuestion(const std::string& folder, const std::vector<std::string>& names);

// Whether a mount point is a removable drive's: one below /media, /run/media or /mnt.
bool IsRemovableMountPoint(const std::string& root);

// Whether `path` lies strictly inside `root` (both resolved through links as far as they exist).
bool StrictlyInside(const std::string& path, const std::string& root);

enum class TReplaceAnswer { Yes, No, Cancel, All };

class IFolderQuestions {
public:
    virtual ~IFolderQuestions() = default;
    // "File:" + path + " exists ! Replace?" with Yes, No, Cancel and All.
    virtual TReplaceAnswer AskReplace(const std::string& text) = 0;
    // A warning with Yes and No, No the default.
    virtual bool Confirm(const std::string& title, const std::string& text) = 0;
};

struct TCopyResult {
    int Copied = 0;
    bool Cancelled = false;
    std::vector<std::string> Errors;
};
// Copies the files of `source` that the copy mask takes into `startPath`/<source's name>/.
TCopyResult CopyProjectFolder(const std::string& source, const std::string& startPath, IFolderQuestions& questions);

// Asks, then removes the delete set of `file` in `folder` (only inside `startPath`). The names
// removed; empty when nothing was asked or the answer was No.
std::vector<std::string> DeleteDesignFile(const std::string& folder, const std::string& file, const std::string& startPath,
                                          IFolderQuestions& questions);

// Asks, then removes every file of `folder` and the folder itself when it is then empty. Only a
// folder strictly inside `startPath`. False when nothing was removed.
bool DeleteProjectFolder(const std::string& folder, const std::string& startPath, IFolderQuestions& questions);
