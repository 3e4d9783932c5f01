/*
 * Walks a chunk once from front to back, checking sizes, counts and indices before relying on
 * them, and builds a second chunk along the way. StrippedChunk makes one Reader per call; its Read
 * matches the header, then enters Function, which calls itself for nested functions and ends in
 * Debug. The steps share a single cursor into the input, so they must run in the order in which
 * the chunk stores its parts. What execution needs is copied to the output, while debug
 * information is read, checked and replaced by zero sizes. A failure records a message and travels
 * back up as false, and the partial output is then dropped.
 */
#include "platform/interpreter/detail/ChunkCheck.h"

#include <lua.hpp>

#include <climits>
#include <cstring>
#include <string>

// The version byte in the header, the constant kinds and the four-byte instructions below are
// written out as literals, so building against another Lua must stop here.
static_assert(LUA_VERSION_NUM == 504, "the chunk layout read here is Lua 5.4's");

namespace platform::interp::detail {
namespace {

// Nesting of functions in a chunk; Lua's parser stops far earlier (its C-call limit).
constexpr int kMaxDepth = 200;
// lineinfo marks an instruction whose line is in abslineinfo; Lua writes one at least every
// kMaxWithoutAbsolute instructions and finds them relying on that.
constexpr int kAbsoluteLineMark = -0x80;
constexpr int kMaxWithoutAbsolute = 128;

// The header of this build's chunks: signature, version, format, a data check, the sizes of an
// instruction, an integer and a float, and one integer and one float to check their layout.
std::vector<std::uint8_t> ExpectedHeader() {
    std::vector<std::uint8_t> h = {0x1b, 'L', 'u', 'a', 0x54, 0, 0x19, 0x93, '\r', '\n', 0x1a, '\n',
                                   4, sizeof(lua_Integer), sizeof(lua_Number)};
    const lua_Integer i = 0x5678;
    const lua_Number n = 370.5;
    // The two numbers go in as raw memory, so a chunk from a machine with another byte order or
    // float format already fails the header comparison.
    const auto* ip = reinterpret_cast<const std::uint8_t*>(&i);
    const auto* np = reinterpret_cast<const std::uint8_t*>(&n);
    h.insert(h.end(), ip, ip + sizeof i);
    h.insert(h.end(), np, np + sizeof n);
    return h;
}

// Good for one pass: `pos` moves through `in` while `out` grows, and `out` is a complete chunk
// only after Read has returned true.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : in(bytes) {}

    bool Read() {
        const auto header = ExpectedHeader();
        if (in.size() < header.size() || std::memcmp(in.data(), header.data(), header.size()) != 0)
            return Fail("not a Lua 5.4 chunk of this build");
        Copy(header.size());
        // This byte stands before the main function and repeats its upvalue count; Function
        // compares the two once it reaches the real count.
        std::uint8_t upvalues = 0;
        if (!Byte(upvalues)) return false;
        out.push_back(upvalues);
        if (!Function(0, nullptr, upvalues)) return false;
        if (pos != in.size()) return Fail("trailing bytes");
        return true;
    }

    std::vector<std::uint8_t> out;
    std::string why;

private:
    struct Parent {
        int maxStack;
        std::size_t upvalues;
    };

    // Returns false so that a check can fail and leave in one statement. The position is where the
    // cursor stood, which may be just after the faulty item.
    bool Fail(const char* what) {
        if (why.empty()) why = std::string(what) + " at byte " + std::to_string(pos);
        return false;
    }
    // Has no bounds check of its own: the caller must have made sure that n bytes are left.
    void Copy(std::size_t n) {
        out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(pos),
                   in.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    }
    bool Byte(std::uint8_t& b) {
        if (pos >= in.size()) return Fail("truncated");
        b = in[pos++];
        return true;
    }
    // Lua's size encoding: 7-bit groups, most significant first, the last one marked by 0x80.
    bool Size(std::size_t& x, std::size_t limit) {
        // The bytes 0x01 0x85 give 1, then (1 << 7) | 5 = 133, and the high bit of the second ends
        // the loop. Comparing x with limit / 128 before the shift keeps the result within the
        // limit, so the shift cannot overflow.
        x = 0;
        std::uint8_t b = 0;
        limit >>= 7;
        do {
            if (!Byte(b)) return false;
            if (x >= limit) return Fail("size overflow");
            x = (x << 7) | (b & 0x7f);
        } while ((b & 0x80) == 0);
        return true;
    }
    bool Int(std::size_t& x) { return Size(x, INT_MAX); }
    // A count of items of at least `itemBytes` bytes each, which must fit in what is left.
    bool Count(std::size_t& n, std::size_t itemBytes) {
        if (!Int(n)) return false;
        // Dividing what is left avoids the overflow that multiplying the count could cause. It
        // also bounds later allocations by the size of the chunk.
        if (itemBytes && n > (in.size() - pos) / itemBytes) return Fail("count larger than the chunk");
        return true;
    }
    // Copies the encoded bytes as they stood instead of encoding the value again.
    bool CopyInt(std::size_t& x) {
        const std::size_t start = pos;
        if (!Int(x)) return false;
        out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(start),
                   in.begin() + static_cast<std::ptrdiff_t>(pos));
        return true;
    }
    // A string: size 0 is none, otherwise size - 1 bytes follow.
    bool String(bool copy, bool& present) {
        const std::size_t start = pos;
        std::size_t size = 0;
        if (!Size(size, SIZE_MAX)) return false;
        present = size != 0;
        // Size 0 must be excluded first, since size - 1 would wrap around to a huge value.
        if (size > 0 && size - 1 > in.size() - pos) return Fail("string past the end");
        const std::size_t end = pos + (size ? size - 1 : 0);
        if (copy) {
            // Goes back to the start so that the encoded size is copied together with the text.
            pos = start;
            Copy(end - start);
        } else {
            pos = end;
        }
        return true;
    }
    void WriteZero() { out.push_back(0x80); }

    // Reads one function and its nested ones. `parent` is null for the main function only, and
    // `mainUpvalues` counts only then; nested calls pass 0.
    bool Function(int depth, const Parent* parent, std::size_t mainUpvalues) {
        if (depth > kMaxDepth) return Fail("functions nested too deep");
        bool present = false;
        if (!String(false, present)) return false;  // source: debug information
        WriteZero();
        std::size_t line = 0, lastLine = 0;
        if (!CopyInt(line) || !CopyInt(lastLine)) return false;
        std::uint8_t params = 0, vararg = 0, maxStack = 0;
        if (!Byte(params) || !Byte(vararg) || !Byte(maxStack)) return false;
        // Parameters occupy the first registers of the frame, so there cannot be more of them than
        // the frame has.
        if (vararg > 1 || params > maxStack) return Fail("bad parameter description");
        out.insert(out.end(), {params, vararg, maxStack});

        std::size_t code = 0;
        if (!CopyInt(code)) return false;
        // Also proves that code * 4 bytes are there to copy and that the product cannot overflow.
        if (code == 0 || code > (in.size() - pos) / 4) return Fail("bad code size");
        Copy(code * 4);

        std::size_t constants = 0;
        if (!CopyInt(constants)) return false;
        // Each constant takes at least its kind byte, so a larger count cannot be genuine.
        if (constants > in.size() - pos) return Fail("count larger than the chunk");
        for (std::size_t i = 0; i < constants; ++i) {
            std::uint8_t kind = 0;
            if (!Byte(kind)) return false;
            out.push_back(kind);
            switch (kind) {
            case 0x00:  // nil
            case 0x01:  // false
            case 0x11:  // true
                break;
            case 0x03:  // integer
            case 0x13:  // float
                if (in.size() - pos < 8) return Fail("truncated");
                Copy(8);
                break;
            case 0x04:  // short string
            case 0x14:  // long string
                if (!String(true, present)) return false;
                // An absent string is accepted for the source and for upvalue names, but a
                // constant needs a real one; the empty string has size 1 and passes.
                if (!present) return Fail("missing constant string");
                break;
            default: return Fail("unknown constant kind");
            }
        }

        std::size_t upvalues = 0;
        if (!CopyInt(upvalues)) return false;
        // Three bytes per descriptor are guaranteed here, which is why the loop reads `in`
        // directly.
        if (upvalues > (in.size() - pos) / 3) return Fail("count larger than the chunk");
        if (!parent && upvalues != mainUpvalues) return Fail("upvalue count differs from the header");
        for (std::size_t i = 0; i < upvalues; ++i) {
            const std::uint8_t inStack = in[pos], index = in[pos + 1], kind = in[pos + 2];
            if (inStack > 1 || kind > 3) return Fail("bad upvalue");
            // A descriptor names either a register or an upvalue of the enclosing function. With a
            // parent of maxStack 2, inStack 1 and index 2 is refused, as its registers are 0 and
            // 1. The main function has no parent to compare with.
            if (parent && (inStack ? index >= parent->maxStack : index >= parent->upvalues))
                return Fail("upvalue out of range");
            Copy(3);
        }

        std::size_t protos = 0;
        if (!CopyInt(protos)) return false;
        if (protos > in.size() - pos) return Fail("count larger than the chunk");
        // Lives in this call's frame, which outlasts the nested calls that point to it.
        const Parent self{maxStack, upvalues};
        for (std::size_t i = 0; i < protos; ++i)
            if (!Function(depth + 1, &self, 0)) return false;

        return Debug(code, upvalues);
    }

    // Checks what Lua trusts in the debug information and leaves it out.
    bool Debug(std::size_t code, std::size_t upvalues) {
        std::size_t lines = 0;
        if (!Count(lines, 1)) return false;
        if (lines != 0 && lines != code) return Fail("line information does not fit the code");
        // Remembered because the line bytes are skipped now but looked up again when the absolute
        // entries are checked.
        const std::size_t lineStart = pos;
        pos += lines;

        std::size_t absolute = 0;
        if (!Count(absolute, 2)) return false;
        if (lines == 0 && absolute != 0) return Fail("absolute lines without line information");
        std::size_t marks = 0;
        for (std::size_t i = 0; i < lines; ++i)
            if (static_cast<std::int8_t>(in[lineStart + i]) == kAbsoluteLineMark) ++marks;
        // Equal numbers here, together with strictly rising pcs that each hit a mark below, pair
        // every mark with exactly one entry.
        if (marks != absolute) return Fail("absolute lines do not fit the line information");
        std::vector<std::size_t> absolutePcs(absolute);
        for (std::size_t i = 0; i < absolute; ++i) {
            std::size_t pc = 0, line = 0;
            if (!Int(pc) || !Int(line)) return false;
            // Entries imply line information, whose length equals `code`, so pc < code must be
            // tested before the lookup in the line bytes.
            if (pc >= code || (i > 0 && pc <= absolutePcs[i - 1]) ||
                static_cast<std::int8_t>(in[lineStart + pc]) != kAbsoluteLineMark)
                return Fail("bad absolute line");
            absolutePcs[i] = pc;
        }
        // Lua guesses entry pc / 128 - 1 and walks forward from there: that guess must be valid.
        for (std::size_t pc = 0; lines != 0 && pc < code; ++pc) {
            // For pc 300 the guess is 300 / 128 - 1 = 1, so entry 1 must exist and start at or
            // before 300. For pc 100 it is -1, which means walking from the first entry.
            const std::ptrdiff_t guess = static_cast<std::ptrdiff_t>(pc / kMaxWithoutAbsolute) - 1;
            if (absolute == 0 || pc < absolutePcs[0]) continue;
            if (guess >= static_cast<std::ptrdiff_t>(absolute) ||
                (guess >= 0 && absolutePcs[static_cast<std::size_t>(guess)] > pc))
                return Fail("absolute lines too sparse");
        }

        std::size_t locals = 0;
        if (!Count(locals, 3)) return false;
        for (std::size_t i = 0; i < locals; ++i) {
            bool present = false;
            std::size_t startPc = 0, endPc = 0;
            if (!String(false, present) || !Int(startPc) || !Int(endPc)) return false;
            if (!present) return Fail("unnamed local");
        }

        std::size_t names = 0;
        if (!Count(names, 1)) return false;
        if (names != 0 && names != upvalues) return Fail("upvalue names do not fit the upvalues");
        for (std::size_t i = 0; i < names; ++i) {
            bool present = false;
            if (!String(false, present)) return false;
        }
        // Empty counts for the line information, absolute lines, locals and upvalue names, in that
        // order.
        for (int i = 0; i < 4; ++i) WriteZero();
        return true;
    }

    std::span<const std::uint8_t> in;
    std::size_t pos = 0;
};

}  // namespace

Result<std::vector<std::uint8_t>> StrippedChunk(std::span<const std::uint8_t> chunk) {
    Reader reader(chunk);
    if (!reader.Read()) return Error{"malformed precompiled chunk: " + reader.why, {}};
    return std::move(reader.out);
}

}  // namespace platform::interp::detail
