#pragma once
// Whole jobs through DownloadJobs and a recording observer: the fixture of the job
// suites, which answers No to the closing question unless a test says otherwise.

#include <filesystem>
#include <fstream>
#include <string>

#include "download/file_names.h"
#include "download_fixture.h"
#include "net/code_pages.h"

namespace bv::test {

class JobTest : public DownloadTest {
 protected:
  JobTest() { observer.SetYesNoAnswer(false); }

  // The output folder's path as the status line shows it, with `name` (UTF-8).
  Text OutputPath(const std::string& name) const {
    return OutputFolder(state.settings.programDirectory) + Utf8ToAnsi(name);
  }

  // A program in the program folder's place for ffmpeg or the player.
  void InstallScript(const std::string& relative, const std::string& body) {
    const auto path = programDir / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
};

}  // namespace bv::test
