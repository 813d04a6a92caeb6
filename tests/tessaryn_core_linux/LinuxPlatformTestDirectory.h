#pragma once

// A fixture with an empty application directory (LocalFilesTestDirectory) and
// the Linux platform registered for the test; no platform afterwards.

#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "tessaryn_core_linux/TessarynCoreLinux.h"

namespace linuxplatformtest {

class LinuxPlatformTestDirectory : public localfilestest::LocalFilesTestDirectory {
protected:
    static void SetUpTestSuite() { TessarynCryptographyV2::initSync(); }
    void SetUp() override {
        LocalFilesTestDirectory::SetUp();
        TessarynCoreLinux::registerWith();
    }
    void TearDown() override {
        TessarynCorePlatform::setInstance(nullptr);
        LocalFilesTestDirectory::TearDown();
    }
};

}  // namespace linuxplatformtest
