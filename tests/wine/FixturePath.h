#pragma once
// Where the test fixtures lie: the folder "fixtures" beside the test program, as the build puts them there.

#include <windows.h>

#include <string>

inline std::string FixturePath(const char* file) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\')) + "\\fixtures\\" + file;
}
