/*
 * Builds the paths of the current and old data folders and empties the old one into the current
 * one. The move can be repeated: a file left behind by a failed copy is tried again on the next
 * call.
 */
#include "tn_dataFolder.h"

#include "r_base.h"
#include "r_fileBase.h"
#include "sysutils.h"

namespace tn_dataFolder {

namespace {

std::string sharedParent() {
    return IncludeTrailingPathDelimiter(r_fileBase::LocationOfProgramData()) + "Tarnwell/";
}

} // namespace

std::string dataFolder() {
    const std::string docs = os ? os->documents : r_fileBase::LocationOf(CSIDL_PERSONAL);
    return IncludeTrailingPathDelimiter(docs) + "Corvath/Tarnwell/Globe/";
}

std::string oldDataFolder() {
    return sharedParent() + "globe/";
}

void moveOldDataFolder() {
    const std::string old = oldDataFolder();
    if (os->DirectoryExists(old)) {
        const std::string d = dataFolder();
        os->MakeDirectory(d);
        TStringList files;
        // The names are collected before the loop deletes anything, so the indexes stay valid
        // while the folder empties.
        os->ShortFileList(old, "*", &files);
        for (int i = 0; i < files.Count(); ++i) {
            const std::string name = files.Strings(i);
            // A file whose copy failed stays where it is: nothing is lost.
            if (os->copyfile(old + name, d + name))
                os->deletefile(old + name);
            else
                ::log("could not move " + old + name);
        }
        RemoveDir(old); // stays when not empty
    }
    // Outside the block above, so a parent left over from an earlier run goes too; it comes last
    // because the parent cannot be empty while "globe" is still in it.
    if (os->DirectoryExists(sharedParent())) RemoveDir(sharedParent()); // only when empty
}

} // namespace tn_dataFolder
