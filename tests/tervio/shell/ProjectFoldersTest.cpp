// The project folder manager's file work on temporary folder trees: the folder list and its
// preselection, the delete sets and questions, the copy with its replace answers, and the limits
// of what may be removed, and which mounts are removable drives.
#include "ProjectFolders.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Scripts the folder manager's questions. AskReplace hands out Replies in order and answers Cancel
// once they run out. Confirm always returns Yes. Both record what was asked in Asked; Confirm
// records it as "title|text", so tests can check the exact question text.
struct ScriptedQuestions final : IFolderQuestions {
    std::deque<TReplaceAnswer> Replies;
    bool Yes = true;
    std::vector<std::string> Asked;
    TReplaceAnswer AskReplace(const std::string& text) override {
        Asked.push_back(text);
        // An empty queue answers Cancel, so a question that no case expected stops the copy
        // instead of quietly replacing a file.
        const TReplaceAnswer a = Replies.empty() ? TReplaceAnswer::Cancel : Replies.front();
        if (!Replies.empty()) Replies.pop_front();
        return a;
    }
    bool Confirm(const std::string& title, const std::string& text) override {
        Asked.push_back(title + "|" + text);
        return Yes;
    }
};

// Lists the names of the files and folders directly inside the folder, sorted so that comparisons
// do not depend on the order the directory returns them in.
Names FilesIn(const std::string& folder) {
    Names n;
    for (const auto& e : fs::directory_iterator(folder)) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
}

TEST(ProjectFolders, FoldersAndPreselection) {
    TempFolder t;
    // The dot-named download folder and the plain file must not count as folders. The folders are
    // written out of order, and the expected list is sorted.
    for (const char* f : {"Road/Site12/a.dxf", "Road/Site1/a.dxf", "Road/Alpha/a.dxf", "Road/.Site1.download-x/a", "Road/file.dxf"})
        t.write(f, "x");
    const Names folders = SubFolders(t.file("Road"));
    EXPECT_EQ(folders, (Names{"Alpha", "Site1", "Site12"}));
    // The preselection is the index in folders of the last path's folder, when that folder sits
    // directly under a folder named Road. Case and slash style are ignored, so "/m/road/Site1/"
    // gives 1. "Roads", a missing Road parent and an empty path all give -1.
    const std::pair<std::string, int> cases[] = {
        {"/m/Road/Site12/", 2}, {"/m/road/Site1/", 1}, {"C:\\ROAD\\Alpha\\", 0}, {"/m/Roads/Site1/", -1}, {"/m/Site1/", -1}, {"", -1}};
    for (const auto& [last, want] : cases) EXPECT_EQ(PreselectedFolder(folders, last), want) << last;
}

TEST(ProjectFolders, DeleteSetsTakeTheCompanionsOnly) {
    TempFolder t;
    // Main.VL1's set takes lpl, tvv, sa0 and ovb, whatever their case, but not csv or plf.
    // Ditch.lin's set takes PRF and skv but not dxf.
    for (const char* f : {"Main.VL1", "main.lpl", "Main.tvv", "Main.sa0", "Main.ovb", "Main.csv", "Main.plf", "Ditch.lin",
                          "Ditch.PRF", "Ditch.skv", "Ditch.dxf", "Other.kof"})
        t.write(std::string("P/") + f, "x");
    const std::string p = t.file("P");
    EXPECT_EQ(DeleteSet(p, "Main.VL1"), (Names{"Main.VL1", "main.lpl", "Main.tvv", "Main.sa0", "Main.ovb"}));
    EXPECT_EQ(DeleteSet(p, "Ditch.lin"), (Names{"Ditch.lin", "Ditch.PRF", "Ditch.skv"}));
    EXPECT_EQ(DeleteSet(p, "Other.kof"), (Names{"Other.kof"}));
    // A name that is not on disk gives an empty set.
    EXPECT_EQ(DeleteSet(p, "Missing.kof"), Names{});

    ScriptedQuestions q;
    // When the confirmation is declined, nothing is deleted and the returned list is empty.
    q.Yes = false;
    EXPECT_TRUE(DeleteDesignFile(p + "/", "Main.VL1", t.path().string(), q).empty());
    EXPECT_EQ(FilesIn(p).size(), 12u) << "No deletes nothing";
    q.Yes = true;
    EXPECT_EQ(DeleteDesignFile(p + "/", "Main.VL1", t.path().string(), q).size(), 5u);
    // Each name in the question is followed by \r.
    EXPECT_EQ(q.Asked.back(), "Delete?| Delete file(s): \rMain.VL1\rmain.lpl\rMain.tvv\rMain.sa0\rMain.ovb\r");
    EXPECT_EQ(FilesIn(p), (Names{"Ditch.PRF", "Ditch.dxf", "Ditch.lin", "Ditch.skv", "Main.csv", "Main.plf", "Other.kof"}));
}

TEST(ProjectFolders, DeleteFolderQuestionTexts) {
    const auto names = [](size_t n) {
        Names v;
        for (size_t i = 0; i < n; ++i) v.push_back("f" + std::to_string(100 + i));
        return v;
    };
    // With 20 names the text gives the count and lists only the first 15 (f100 to f114). With 2
    // names it says " and files:". With 15 names it gives no heading at all.
    const std::string q20 = DeleteFolderQuestion("/r/Road/S/", names(20));
    EXPECT_EQ(q20.rfind("Delete directory: /r/Road/S/\r20 files: \rf100\r", 0), 0u);
    EXPECT_NE(q20.find("f114\r"), std::string::npos);
    EXPECT_EQ(q20.find("f115"), std::string::npos);
    EXPECT_EQ(DeleteFolderQuestion("/r/S/", names(2)), "Delete directory: /r/S/\r and files: \rf100\rf101\r");
    const std::string q15 = DeleteFolderQuestion("/r/S/", names(15));
    EXPECT_EQ(q15.rfind("Delete directory: /r/S/\rf100\r", 0), 0u);
    EXPECT_NE(q15.find("f114\r"), std::string::npos);
}

TEST(ProjectFolders, DeleteFolderStaysInsideTheRoot) {
    TempFolder t;
    t.write("Road/Site7/a.dxf", "a");
    t.write("Road/Site7/PointsLog.csv", "p");
    t.write("Road/Nested/b.dxf", "b");
    t.write("Road/Nested/Inner/c.dxf", "c");
    t.write("Outside/keep.dxf", "k");
    fs::create_symlink(t.file("Outside/keep.dxf"), t.file("Road/Site7/link.dxf"));
    fs::create_symlink(t.file("Outside"), t.file("Road/Linked"));
    const std::string root = t.file("Road") + "/";
    ScriptedQuestions q;

    // Each of these is refused before any question: the root itself, a path that climbs out with
    // "..", a folder outside the root, a symlinked folder that leads outside, and an empty path.
    for (const std::string& bad : {root, t.file("Road/.."), t.file("Outside") + "/", root + "Linked/", std::string()})
        EXPECT_FALSE(DeleteProjectFolder(bad, root, q)) << bad;
    EXPECT_TRUE(q.Asked.empty());
    EXPECT_TRUE(fs::exists(t.file("Outside/keep.dxf")));

    ASSERT_TRUE(DeleteProjectFolder(root + "Site7/", root, q));
    // The symlinked file is listed and removed, but the file it points to outside the root is
    // kept.
    EXPECT_EQ(q.Asked.back(), "Delete|Delete directory: " + root + "Site7/\r and files: \rPointsLog.csv\ra.dxf\rlink.dxf\r");
    EXPECT_FALSE(fs::exists(t.file("Road/Site7")));
    EXPECT_EQ(TempFolder::read(t.file("Outside/keep.dxf")), "k") << "a link goes, not what it points to";

    // A folder that holds subfolders loses its files but stays, and its subfolders stay untouched.
    ASSERT_TRUE(DeleteProjectFolder(root + "Nested/", root, q));
    EXPECT_EQ(FilesIn(t.file("Road/Nested")), (Names{"Inner"})) << "a folder with folders stays";
    EXPECT_TRUE(fs::exists(t.file("Road/Nested/Inner/c.dxf")));
}

TEST(ProjectFolders, CopyFromTheStickWithReplaceAnswers) {
    TempFolder t;
    for (const char* f : {"Main.VL1", "Main.plf", "Main.desc", "Main.xrd", "a.dxf", "notes.txt", "PointsLog.csv"})
        t.write(std::string("Stick/Road/Site7/") + f, std::string("new ") + f);
    const std::string source = t.file("Stick/Road/Site7") + "/";
    const std::string root = t.file("Road") + "/";
    fs::create_directories(root);
    ScriptedQuestions q;

    // Into an empty root only 5 of the 7 files arrive: notes.txt and PointsLog.csv are not copied.
    // No file exists yet, so nothing is asked.
    TCopyResult r = CopyProjectFolder(source, root, q);
    EXPECT_EQ(r.Copied, 5);
    EXPECT_TRUE(q.Asked.empty());
    EXPECT_EQ(FilesIn(root + "Site7"), (Names{"Main.VL1", "Main.desc", "Main.plf", "Main.xrd", "a.dxf"}));

    const std::vector<std::string> targets{"Main.VL1", "Main.desc", "Main.plf", "Main.xrd", "a.dxf"};
    const auto reset = [&] {
        for (const std::string& f : targets) t.write("Road/Site7/" + f, "old");
        q.Asked.clear();
    };
    struct Case {
        std::deque<TReplaceAnswer> replies;
        size_t asked;
        int copied;
        bool cancelled;
    };
    using A = TReplaceAnswer;
    // All answers the first question and copies all 5 files. Alternating Yes and No asks once per
    // file and copies 3. No followed by Cancel stops after 2 questions, copies 0 and reports
    // Cancelled.
    const Case cases[] = {
        {{A::All}, 1, 5, false},
        {{A::Yes, A::No, A::Yes, A::No, A::Yes}, 5, 3, false},
        {{A::No, A::Cancel}, 2, 0, true},
    };
    for (const Case& c : cases) {
        reset();
        q.Replies = c.replies;
        r = CopyProjectFolder(source, root, q);
        EXPECT_EQ(q.Asked.size(), c.asked);
        EXPECT_EQ(r.Copied, c.copied);
        EXPECT_EQ(r.Cancelled, c.cancelled);
    }
    // The first question is about a.dxf. Main.VL1 is still "old" because the last case cancelled
    // before reaching it.
    EXPECT_EQ(q.Asked.front(), "File:" + root + "Site7/a.dxf exists ! Replace?");
    EXPECT_EQ(TempFolder::read(root + "Site7/Main.VL1"), "old");
}

TEST(ProjectFolders, RemovableDrivesAreTheMountsBelowMediaAndMnt) {
    // A path counts as removable only below /media, /run/media or /mnt. The bare bases, /,
    // /boot/efi and a "media" folder elsewhere do not count.
    const std::pair<const char*, bool> cases[] = {{"/media/op/STICK", true}, {"/run/media/op/USB/", true}, {"/mnt/usb0", true},
                                                  {"/media/", false},        {"/mnt", false},              {"/", false},
                                                  {"/home/op/media/x", false}, {"/boot/efi", false}};
    for (const auto& [root, removable] : cases) EXPECT_EQ(IsRemovableMountPoint(root), removable) << root;
}

}  // namespace
