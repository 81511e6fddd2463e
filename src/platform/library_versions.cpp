#include "platform/library_versions.h"

#include <curl/curl.h>
#include <gnu/libc-version.h>
#include <sqlite3.h>

namespace silvar::platform {

std::vector<LibraryInfo> PlatformLibraries() {
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    return {
        {"SQLite", sqlite3_libversion(), "общественное достояние (public domain)"},
        {"libcurl", curl && curl->version ? curl->version : "", "лицензия curl (MIT/X)"},
        {"GNU C Library (iconv)", gnu_get_libc_version(), "GNU LGPL 2.1"},
    };
}

}  // namespace silvar::platform
