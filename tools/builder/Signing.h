// Authenticode signing of a built image, in one of two ways:
//   - with a PKCS#12 file through osslsigncode. The password comes from the
//     environment (KELVO_SIGNING_PASSWORD) and reaches osslsigncode on a
//     pipe, never in its arguments, where other users could read it. An
//     RFC 3161 time-stamp server may countersign.
//   - with a command of the release team's choice (a hardware token, an HSM,
//     a cloud signing service), run on the file in place; the result is then
//     checked to be the same file with a signature appended.
// Either way the files go through a private temporary folder, removed again
// in every case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace builder {

struct SigningSettings {
    std::string pkcs12;  // a PKCS#12 file: osslsigncode signs
    // Or the words of a signing command, run without a shell; "{}" in a word
    // stands for the file's path (see SplitCommand).
    std::vector<std::string> command;
    // osslsigncode: signs with pkcs12, and checks what the command signed
    // (when it can be found: empty or absent, the certificate table alone).
    std::string osslsigncode = "osslsigncode";
    std::string description = "Kelvo";       // -n
    std::string url;                          // -i, the product web address
    std::string timestampUrl;                 // -ts: an RFC 3161 server, with pkcs12 only
    // The signed-attributes time: the same input must give the same bytes,
    // so it is never the clock (SOURCE_DATE_EPOCH, else 0).
    int64_t signingTime = 0;

    bool Signs() const { return !pkcs12.empty() || !command.empty(); }
};

// The words of a signing command. Blanks (spaces, tabs) separate words;
// '...' and "..." group text with blanks into one word and are removed
// (a quote of the other kind inside them stays); there are no escapes, so a
// backslash is itself (Windows paths). False with a reason for an unclosed
// quote, no words, or no "{}" in any word.
bool SplitCommand(const std::string& text, std::vector<std::string>& words, std::string& error);

// True when program can be started: a path to an executable file, or a
// name found on PATH (Windows: as a .exe too).
bool FindProgram(const std::string& program);

// False with a reason (naming the certificate, the time-stamp server or the
// command) when the certificate cannot be read, the password is not set,
// osslsigncode or the command fails, the time-stamp server cannot be
// reached, or the command's result is not the same image with a valid
// signature appended (see CheckSignature).
bool SignImage(const std::vector<uint8_t>& image, const SigningSettings& settings, std::vector<uint8_t>& signedImage,
               std::string& error);

// Whether a whole PE file carries an Authenticode signature: its security
// directory names a certificate table at the end of the file, 8-byte
// aligned, whose first WIN_CERTIFICATE is revision 0x200, type
// PKCS_SIGNED_DATA (2), holding a DER PKCS#7 SignedData; and, when
// osslsigncode can be found (empty: not run), `osslsigncode verify` reports
// the digest the signature holds equal to the digest of the file. A chain
// that is not trusted (a self-signed test certificate) is not a failure:
// osslsigncode's exit code says nothing here, its digests do. When digestChecked
// is given it tells whether osslsigncode ran.
bool CheckSignature(const std::vector<uint8_t>& image, const std::string& osslsigncode, std::string& why,
                    bool* digestChecked = nullptr);

// Whether signedImage is unsignedImage with a signature appended and
// nothing else changed: equal bytes apart from the optional header's
// CheckSum, the security directory entry, the zero padding to 8 bytes and
// the certificate table after it. False with the first changed offset.
bool OnlySignatureAdded(const std::vector<uint8_t>& unsignedImage, const std::vector<uint8_t>& signedImage,
                        std::string& why);

}  // namespace builder
