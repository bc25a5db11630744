// Symbolic links for the tests, under Wine and on Windows alike. Wine 8's
// CreateSymbolicLinkW makes nothing yet says it did; a Unix link that Wine
// shows through its drives is made with ln instead (Wine starts Unix
// programs too). Windows only.
#pragma once

#include <string>

namespace testing_support {

// Makes link, a new name, point to target (both Windows paths); false when
// no link could be made here.
bool MakeSymbolicLink(const std::string& link, const std::string& target, bool folder);
// Removes the link itself, never what it points to; false when it stays.
bool RemoveSymbolicLink(const std::string& link, bool folder);

// A link made for one test, removed before the folders it lies in go:
// removing a tree through a folder link under Wine would empty its target.
class ScopedSymbolicLink {
public:
    ScopedSymbolicLink(std::string link, const std::string& target, bool folder)
        : link_(std::move(link)), folder_(folder), made_(MakeSymbolicLink(link_, target, folder)) {}
    ~ScopedSymbolicLink() {
        if (made_) RemoveSymbolicLink(link_, folder_);
    }
    ScopedSymbolicLink(const ScopedSymbolicLink&) = delete;
    ScopedSymbolicLink& operator=(const ScopedSymbolicLink&) = delete;
    bool Made() const { return made_; }
    const std::string& path() const { return link_; }

private:
    std::string link_;
    bool folder_;
    bool made_;
};

}  // namespace testing_support
