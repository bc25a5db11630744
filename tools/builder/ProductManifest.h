// kelvo-build manifest: the manifest of a product folder, as a release team
// starts one or brings it up to date for the next release.
#pragma once

#include <string>
#include <vector>

namespace builder {

// The manifest of every folder and file under productDir: folders before
// what they hold, names in a stable order (as Windows compares them, then
// byte by byte), quoted where they hold blanks or '#', types from the
// extension ("BIN" where it gives none). With previousManifest, a file listed
// there keeps its type and id; new files take ids free in both, from 201 up.
// False with every problem in problems, one a line: a name Windows or GBK
// cannot take, two names Windows takes as one, a link leading out of the
// folder, a folder that cannot be read.
bool WriteProductManifest(const std::string& productDir, const std::string& previousManifest, std::string& manifest,
                          std::vector<std::string>& problems);

}  // namespace builder
