/*
 * Encodes one payload stream with either Huffman or zstd behind the same two calls, handing
 * finished bytes to the output callback. The codec is chosen once, in the constructor: an engaged
 * huffman_ means Huffman, otherwise zstd_ is used. Errors met while setting up zstd are kept in
 * failure_ and reported by the next Add or Finish. Finish is called once, after the last Add, as
 * it ends the stream.
 */
#include "PayloadEncoder.h"

#include <zstd.h>

#include <optional>
#include <vector>

#include "HuffmanEncoder.h"
#include "payload/PayloadDecoder.h"

namespace packer {

class PayloadEncoder::Impl {
public:
    // size and level matter to zstd alone. The size is a promise: zstd reports an error if the
    // bytes added turn out to be more or fewer.
    Impl(install::Codec codec, uint64_t size, OutputCallback output, void* context, int level)
        : output_(output), context_(context) {
        if (codec == install::Codec::Huffman) {
            huffman_.emplace(output, context);
            return;
        }
        zstd_ = ZSTD_createCCtx();
        if (!zstd_) {
            failure_ = "zstd: out of memory";
            return;
        }
        block_.resize(ZSTD_CStreamOutSize());
        // The window within what the installer accepts; a file smaller than
        // it gets a smaller one, as its content size is in the frame.
        const size_t results[] = {
            ZSTD_CCtx_setParameter(zstd_, ZSTD_c_compressionLevel, level),
            ZSTD_CCtx_setParameter(zstd_, ZSTD_c_windowLog, install::kZstdWindowLogMax),
            ZSTD_CCtx_setParameter(zstd_, ZSTD_c_checksumFlag, 1),
            ZSTD_CCtx_setPledgedSrcSize(zstd_, size),
        };
        // The first error is kept, as later ones may only follow from it.
        for (const size_t r : results)
            if (ZSTD_isError(r) && failure_.empty()) failure_ = std::string("zstd: ") + ZSTD_getErrorName(r);
    }
    // ZSTD_freeCCtx accepts null, which zstd_ still is on the Huffman path. If Finish was not
    // called, destroying huffman_ writes its end code now, so the callback's context must outlive
    // the encoder.
    ~Impl() { ZSTD_freeCCtx(zstd_); }

    bool Add(const unsigned char* data, size_t size, std::string& error) {
        if (huffman_) {
            huffman_->Encode(data, size);
            return true;
        }
        return Compress(data, size, ZSTD_e_continue, error);
    }

    bool Finish(std::string& error) {
        if (huffman_) {
            huffman_.reset();  // the end code and the last byte are written here
            return true;
        }
        return Compress(nullptr, 0, ZSTD_e_end, error);
    }

private:
    // When adding, the loop ends once the input is taken in, though zstd may hold some of it back
    // for later. When ending, it goes on until zstd returns 0, as what is left may fill block_
    // several times. A failure already recorded skips the loop, so a null zstd_ is never used.
    bool Compress(const unsigned char* data, size_t size, ZSTD_EndDirective mode, std::string& error) {
        ZSTD_inBuffer in{data, size, 0};
        while (failure_.empty()) {
            ZSTD_outBuffer out{block_.data(), block_.size(), 0};
            const size_t left = ZSTD_compressStream2(zstd_, &out, &in, mode);
            if (ZSTD_isError(left)) {
                failure_ = std::string("zstd: ") + ZSTD_getErrorName(left);
                break;
            }
            if (out.pos > 0) output_(block_.data(), static_cast<int32_t>(out.pos), context_);
            if (mode == ZSTD_e_end ? left == 0 : in.pos == in.size) return true;
        }
        error = failure_;
        return false;
    }

    OutputCallback output_;
    void* context_;
    std::optional<HuffmanEncoder> huffman_;
    ZSTD_CCtx* zstd_ = nullptr;
    std::vector<unsigned char> block_;
    std::string failure_;
};

PayloadEncoder::PayloadEncoder(install::Codec codec, uint64_t size, OutputCallback output, void* context,
                               int zstdLevel)
    : impl_(std::make_unique<Impl>(codec, size, output, context, zstdLevel)) {}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
PayloadEncoder::~PayloadEncoder() = default;

bool PayloadEncoder::Add(const unsigned char* data, size_t size, std::string& error) {
    return impl_->Add(data, size, error);
}

bool PayloadEncoder::Finish(std::string& error) { return impl_->Finish(error); }

}  // namespace packer
