// The chat cipher's keystream: SHA-256 of key ‖ nonce ‖ block number for every 32 bytes. A picture field needs
// thousands of such hashes. They are independent of each other, so large fields are split over two threads, and
// on processors with SHA instructions several hashes run interleaved, which hides the latency of each round.
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "chat/ChatCipher.h"

// The low-level digest calls let us run the compression function on prepared blocks: the one-shot and EVP paths
// cost more per call than the hash itself.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORVENDA_SHA_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace orvenda {

namespace {

constexpr std::size_t KS_BLOCK = 32;
// Below this a second thread costs more than it saves.
constexpr std::size_t THREAD_MIN_BYTES = 32 * 1024;

void put_be32(std::uint8_t* out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v >> 24);
    out[1] = static_cast<std::uint8_t>(v >> 16);
    out[2] = static_cast<std::uint8_t>(v >> 8);
    out[3] = static_cast<std::uint8_t>(v);
}

void xor_block(std::uint8_t* data, const std::uint8_t* ks, std::size_t take) {
    if (take == KS_BLOCK) {
        // Word-wise; memcpy keeps it free of alignment and aliasing assumptions.
        for (int w = 0; w < 4; ++w) {
            std::uint64_t a, b;
            std::memcpy(&a, data + 8 * w, 8);
            std::memcpy(&b, ks + 8 * w, 8);
            a ^= b;
            std::memcpy(data + 8 * w, &a, 8);
        }
    } else {
        for (std::size_t k = 0; k < take; ++k) data[k] ^= ks[k];
    }
}

// What every keystream block of one key and nonce shares: the padded message with the counter left at zero and
// the digest state after the blocks wholly before the counter.
struct Plan {
    std::vector<std::uint8_t> msg;
    std::size_t counter_at = 0;
    std::size_t blocks = 0;         // 64-byte blocks of the padded message
    std::size_t first_varying = 0;  // first block holding counter bytes
    SHA256_CTX base{};

    Plan(std::string_view key, const std::uint8_t* nonce) {
        counter_at = key.size() + CHAT_NONCE_BYTES;
        const std::size_t msg_len = counter_at + 4;
        const std::size_t padded = (msg_len + 8) / 64 * 64 + 64;
        blocks = padded / 64;
        msg.assign(padded, 0);
        if (!key.empty()) std::memcpy(msg.data(), key.data(), key.size());
        std::memcpy(msg.data() + key.size(), nonce, CHAT_NONCE_BYTES);
        msg[msg_len] = 0x80;
        const std::uint64_t bits = static_cast<std::uint64_t>(msg_len) * 8;
        for (int k = 0; k < 8; ++k) msg[padded - 1 - k] = static_cast<std::uint8_t>(bits >> (8 * k));
        first_varying = counter_at / 64;
        SHA256_Init(&base);
        for (std::size_t b = 0; b < first_varying; ++b) SHA256_Transform(&base, msg.data() + 64 * b);
    }
};

// Keystream blocks [first, last) XORed into data (which starts at block 0), one compression call at a time.
void xor_range_portable(const Plan& plan, std::uint8_t* data, std::size_t size, std::size_t first, std::size_t last) {
    std::vector<std::uint8_t> msg = plan.msg;
    for (std::size_t n = first; n < last; ++n) {
        put_be32(msg.data() + plan.counter_at, static_cast<std::uint32_t>(n));
        SHA256_CTX ctx = plan.base;
        for (std::size_t b = plan.first_varying; b < plan.blocks; ++b) SHA256_Transform(&ctx, msg.data() + 64 * b);
        std::uint8_t ks[KS_BLOCK];
        for (int w = 0; w < 8; ++w) put_be32(ks + 4 * w, ctx.h[w]);
        const std::size_t at = n * KS_BLOCK;
        xor_block(data + at, ks, size - at < KS_BLOCK ? size - at : KS_BLOCK);
    }
}

#ifdef ORVENDA_SHA_X86

#define SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

bool cpu_has_sha() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = (c & (1u << 9)) != 0;
    const bool sse41 = (c & (1u << 19)) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && (b & (1u << 29)) != 0;
}

alignas(16) constexpr std::uint32_t K256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The hash state as the SHA instructions hold it: (A, B, E, F) and (C, D, G, H).
struct ShaState {
    __m128i abef;
    __m128i cdgh;
};

SHA_TARGET __m128i byte_swap_mask() {
    return _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
}

SHA_TARGET ShaState state_from(const std::uint32_t h[8]) {
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h));
    __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4));
    tmp = _mm_shuffle_epi32(tmp, 0xB1);
    s1 = _mm_shuffle_epi32(s1, 0x1B);
    return {_mm_alignr_epi8(tmp, s1, 8), _mm_blend_epi16(s1, tmp, 0xF0)};
}

// The 32 digest bytes, big-endian as the hash writes them.
SHA_TARGET void digest_bytes(const ShaState& s, std::uint8_t out[32]) {
    const __m128i tmp = _mm_shuffle_epi32(s.abef, 0x1B);
    const __m128i s1 = _mm_shuffle_epi32(s.cdgh, 0xB1);
    const __m128i mask = byte_swap_mask();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(_mm_blend_epi16(tmp, s1, 0xF0), mask));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_shuffle_epi8(_mm_alignr_epi8(s1, tmp, 8), mask));
}

// Message schedule plus round constants of one 64-byte block, four rounds per entry.
SHA_TARGET void schedule(const std::uint8_t* block, __m128i wk[16]) {
    const __m128i mask = byte_swap_mask();
    __m128i w[16];
    for (int q = 0; q < 4; ++q)
        w[q] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * q)), mask);
    for (int q = 4; q < 16; ++q) {
        __m128i t = _mm_sha256msg1_epu32(w[q - 4], w[q - 3]);
        t = _mm_add_epi32(t, _mm_alignr_epi8(w[q - 1], w[q - 2], 4));
        w[q] = _mm_sha256msg2_epu32(t, w[q - 1]);
    }
    for (int q = 0; q < 16; ++q)
        wk[q] = _mm_add_epi32(w[q], _mm_load_si128(reinterpret_cast<const __m128i*>(K256 + 4 * q)));
}

// Rounds 4*from .. 63 of L independent hashes, interleaved so each waits less on its own previous round.
template <int L>
SHA_TARGET void rounds(ShaState* s, const __m128i* const* wk, int from) {
    for (int q = from; q < 16; ++q) {
        for (int l = 0; l < L; ++l) {
            const __m128i m = wk[l][q];
            s[l].cdgh = _mm_sha256rnds2_epu32(s[l].cdgh, s[l].abef, m);
            s[l].abef = _mm_sha256rnds2_epu32(s[l].abef, s[l].cdgh, _mm_shuffle_epi32(m, 0x0E));
        }
    }
}

// Everything the SHA-instruction path can prepare once per key and nonce.
struct ShaPlan {
    const Plan& plan;
    ShaState base{};     // state before the first varying block
    ShaState partial{};  // the same after its rounds whose words hold no counter byte
    int partial_quads = 0;
    struct Words {
        __m128i q[16];
    };
    std::vector<bool> constant;  // per block from first_varying: no counter byte in it
    std::vector<Words> wk;

    SHA_TARGET explicit ShaPlan(const Plan& p) : plan(p) {
        base = state_from(p.base.h);
        const std::size_t varying = p.blocks - p.first_varying;
        constant.resize(varying);
        wk.resize(varying);
        for (std::size_t j = 0; j < varying; ++j) {
            const std::size_t b = p.first_varying + j;
            constant[j] = 64 * b >= p.counter_at + 4;
            schedule(p.msg.data() + 64 * b, wk[j].q);
        }
        partial_quads = static_cast<int>((p.counter_at - 64 * p.first_varying) / 16);
        partial = base;
        const __m128i* first = wk[0].q;
        for (int q = 0; q < partial_quads; ++q) {
            partial.cdgh = _mm_sha256rnds2_epu32(partial.cdgh, partial.abef, first[q]);
            partial.abef = _mm_sha256rnds2_epu32(partial.abef, partial.cdgh, _mm_shuffle_epi32(first[q], 0x0E));
        }
    }

    // Keystream blocks n .. n+L-1 into out (32 bytes each).
    template <int L>
    SHA_TARGET void blocks(std::size_t n, std::uint8_t* out) const {
        const std::size_t varying = constant.size();
        alignas(16) std::uint8_t msg[L][64];
        __m128i own[L][16];
        const __m128i* wk_of[L];
        ShaState s[L];
        ShaState save[L];
        for (int l = 0; l < L; ++l) save[l] = base;
        for (std::size_t j = 0; j < varying; ++j) {
            const std::size_t b = plan.first_varying + j;
            if (constant[j]) {
                for (int l = 0; l < L; ++l) wk_of[l] = wk[j].q;
            } else {
                for (int l = 0; l < L; ++l) {
                    std::memcpy(msg[l], plan.msg.data() + 64 * b, 64);
                    // The counter may straddle two blocks: write it whole into a copy and take this block's part.
                    std::uint8_t ctr[4];
                    put_be32(ctr, static_cast<std::uint32_t>(n + l));
                    for (int k = 0; k < 4; ++k) {
                        const std::size_t at = plan.counter_at + k;
                        if (at >= 64 * b && at < 64 * b + 64) msg[l][at - 64 * b] = ctr[k];
                    }
                    schedule(msg[l], own[l]);
                    wk_of[l] = own[l];
                }
            }
            const int from = j == 0 ? partial_quads : 0;
            for (int l = 0; l < L; ++l) s[l] = j == 0 ? partial : save[l];
            rounds<L>(s, wk_of, from);
            for (int l = 0; l < L; ++l) {
                s[l].abef = _mm_add_epi32(s[l].abef, save[l].abef);
                s[l].cdgh = _mm_add_epi32(s[l].cdgh, save[l].cdgh);
                save[l] = s[l];
            }
        }
        for (int l = 0; l < L; ++l) digest_bytes(save[l], out + 32 * l);
    }
};

SHA_TARGET void xor_range_sha(const Plan& plan, std::uint8_t* data, std::size_t size, std::size_t first,
                              std::size_t last) {
    const ShaPlan sha(plan);
    constexpr int LANES = 4;
    alignas(16) std::uint8_t ks[LANES * KS_BLOCK];
    std::size_t n = first;
    for (; n + LANES <= last; n += LANES) {
        sha.blocks<LANES>(n, ks);
        for (int l = 0; l < LANES; ++l) {
            const std::size_t at = (n + l) * KS_BLOCK;
            xor_block(data + at, ks + KS_BLOCK * l, size - at < KS_BLOCK ? size - at : KS_BLOCK);
        }
    }
    for (; n < last; ++n) {
        sha.blocks<1>(n, ks);
        const std::size_t at = n * KS_BLOCK;
        xor_block(data + at, ks, size - at < KS_BLOCK ? size - at : KS_BLOCK);
    }
}

const bool HAS_SHA_INSTRUCTIONS = cpu_has_sha();

#endif

void xor_range(const Plan& plan, std::uint8_t* data, std::size_t size, std::size_t first, std::size_t last) {
#ifdef ORVENDA_SHA_X86
    if (HAS_SHA_INSTRUCTIONS) return xor_range_sha(plan, data, size, first, last);
#endif
    xor_range_portable(plan, data, size, first, last);
}

// One helper thread for the second half of large fields, started on first use and ended at exit. Jobs never
// wait on anything, so callers from several threads just queue behind each other.
class Helper {
public:
    static Helper& instance() {
        static Helper helper;
        return helper;
    }

    std::future<void> run(std::function<void()> job) {
        std::packaged_task<void()> task(std::move(job));
        std::future<void> done = task.get_future();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
            jobs_.push_back(std::move(task));
        }
        wake_.notify_one();
        return done;
    }

    ~Helper() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

private:
    Helper() = default;

    void loop() {
        for (;;) {
            std::packaged_task<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                task = std::move(jobs_.front());
                jobs_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> jobs_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace

void chat_keystream_xor(std::uint8_t* data, std::size_t size, std::string_view key, const std::uint8_t* nonce) {
    if (size == 0) return;
    const Plan plan(key, nonce);
    const std::size_t count = (size + KS_BLOCK - 1) / KS_BLOCK;
    if (size < THREAD_MIN_BYTES) return xor_range(plan, data, size, 0, count);
    const std::size_t half = count / 2;
    std::future<void> second = Helper::instance().run([&] { xor_range(plan, data, size, half, count); });
    xor_range(plan, data, size, 0, half);
    second.wait();
}

void chat_keystream_xor_portable(std::uint8_t* data, std::size_t size, std::string_view key,
                                 const std::uint8_t* nonce) {
    if (size == 0) return;
    const Plan plan(key, nonce);
    xor_range_portable(plan, data, size, 0, (size + KS_BLOCK - 1) / KS_BLOCK);
}

}  // namespace orvenda
