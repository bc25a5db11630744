// Authenticode signing of a built image with osslsigncode. The password of
// the PKCS#12 file comes from the environment (KELVO_SIGNING_PASSWORD) and
// reaches osslsigncode on a pipe, never in its arguments, where other users
// could read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace builder {

struct SigningSettings {
    std::string pkcs12;                       // empty: no signing
    std::string osslsigncode = "osslsigncode";
    std::string description = "Kelvo";       // -n
    std::string url;                          // -i, the product web address
    // The signed-attributes time: the same input must give the same bytes,
    // so it is never the clock (SOURCE_DATE_EPOCH, else 0).
    int64_t signingTime = 0;
};

// False with a reason (naming the certificate) when the certificate cannot be
// read, the password is not set or osslsigncode fails. Its files go through
// a private temporary folder, removed again in every case.
bool SignImage(const std::vector<uint8_t>& image, const SigningSettings& settings, std::vector<uint8_t>& signedImage,
               std::string& error);

}  // namespace builder
