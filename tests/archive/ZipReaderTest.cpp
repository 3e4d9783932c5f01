/*
 * Exercises a ZIP reader and a ZIP writer against each other: the writer builds archives in
 * memory, and the reader opens them as bytes or from a temporary file. Opening yields the entry
 * list, and a copy call then hands an entry's content to a callback chunk by chunk, so a failure
 * can surface at the open or at the copy. The damage tests alter finished bytes and check which of
 * the two stages fails and with which error kind. One archive written by libzip checks that the
 * reader does not depend on its own writer, and a last test shares readers between threads.
 */
#include "platform/archive/ZipReader.h"
#include "platform/archive/ZipWriter.h"
#include "tests/support/ZipDamage.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <fstream>
#include <random>
#include <thread>

namespace {

using platform::ArchiveErrorKind;
using platform::ZipMethod;
using platform::ZipReader;
using platform::ZipWriter;

// One expected entry. The content is a std::string because it may hold NUL bytes, while the names
// are plain literals and so must not contain any.
struct ArchiveFile {
    const char* name;
    std::string data;
    ZipMethod method;
};

// Repeats an 11-character text and shifts it by 0, 1 or 2 every 97 bytes, so the data compresses
// well without being one short cycle. At i = 97 the index is 97 % 11 = 9, the letter t, and the
// shift 97 / 97 % 3 = 1 turns it into u.
std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>("bundle-data"[i % 11] + (i / 97) % 3);
    return s;
}

// Built once and shared, since the archive and the expectations must come from the same list in
// the same order. It covers a deflated entry, an empty one, a name outside ASCII and data with
// embedded NULs, for which the explicit length 5 is needed.
const std::vector<ArchiveFile>& Files() {
    static const std::vector<ArchiveFile> files = {
        {"buttonsoundplayer.ab", Pattern(5000), ZipMethod::Deflated},
        {"empty.txt", "", ZipMethod::Stored},
        {"\xE4\xB8\xAD\xE6\x96\x87/\xE6\x96\x87\xE4\xBB\xB6.ab", "utf-8 name", ZipMethod::Stored},  // 中文/文件.ab
        {"stored.bin", std::string("a\0b\0c", 5), ZipMethod::Stored},
    };
    return files;
}

// Adds the folder before the files, which is why file i of the list is entry i + 1 in the archive.
// The checks are EXPECT because ASSERT returns void and cannot be used in a function that returns
// a value.
std::string BuildArchive() {
    ZipWriter w;
    EXPECT_TRUE(w.TryAddDirectory("folder").has_value());
    for (const auto& f : Files()) EXPECT_TRUE(w.TryAdd(f.name, f.data, f.method).has_value());
    return w.Finish();
}

// Collects the chunks of one entry into a string and passes a copy error on as a value, dropping
// what had been collected by then. It also checks that no chunk exceeds the buffer size asked for,
// so each caller tests that bound too.
platform::Result<std::string, platform::ArchiveError> ReadAll(const ZipReader& reader, const platform::ZipEntry& e,
                                                              std::size_t bufferBytes = 2048) {
    std::string out;
    auto status = reader.TryCopyEntry(
        e,
        [&](std::span<const std::byte> chunk) {
            EXPECT_LE(chunk.size(), bufferBytes);
            out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
            return true;
        },
        bufferBytes);
    if (!status) return status.error();
    return out;
}

// Compares the whole archive with the list, allowing one extra entry for the folder. A failed
// ASSERT here leaves only this helper; the calling test goes on.
void ExpectGoodArchive(const ZipReader& reader) {
    const auto& entries = reader.Entries();
    ASSERT_EQ(entries.size(), Files().size() + 1);
    // The folder was added without a slash, yet it is listed with one.
    EXPECT_EQ(entries[0].name, "folder/");
    EXPECT_TRUE(entries[0].isDirectory);
    for (std::size_t i = 0; i < Files().size(); ++i) {
        const auto& expected = Files()[i];
        const auto& e = entries[i + 1];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(e.index, i + 1);
        EXPECT_EQ(e.name, expected.name);
        EXPECT_EQ(e.size, expected.data.size());
        EXPECT_FALSE(e.isDirectory);
        // A buffer of 1 byte gives the smallest possible chunks, and 7 does not divide 5000, so
        // the last chunk of the large entry cannot be a full one.
        for (std::size_t buffer : {std::size_t{2048}, std::size_t{1}, std::size_t{7}}) {
            auto data = ReadAll(reader, e, buffer);
            ASSERT_TRUE(data.has_value()) << data.error().message;
            EXPECT_EQ(*data, expected.data);
        }
    }
}

TEST(ZipReader, ReadsEntriesInOrderWithUtf8NamesFromMemoryAndFile) {
    std::string bytes = BuildArchive();
    auto fromMemory = ZipReader::TryOpenMemory(bytes);
    ASSERT_TRUE(fromMemory.has_value()) << fromMemory.error().message;
    ExpectGoodArchive(*fromMemory);

    // The process id keeps test processes running at the same time from sharing a file.
    auto path = std::filesystem::temp_directory_path() / ("rz_archive_" + std::to_string(::getpid()) + ".zip");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the reader opens the path.
    std::ofstream(path, std::ios::binary) << bytes;
    auto fromFile = ZipReader::TryOpenFile(path);
    ASSERT_TRUE(fromFile.has_value()) << fromFile.error().message;
    ExpectGoodArchive(*fromFile);
    std::filesystem::remove(path);

    // Uses the path just removed, so the file is certain to be absent and the error must be Io
    // rather than a complaint about the format.
    auto missing = ZipReader::TryOpenFile(path);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, ArchiveErrorKind::Io);
}

// An archive without entries still has an end record and opens normally; zero bytes have none and
// are refused.
TEST(ZipReader, EmptyArchiveHasNoEntriesButEmptyInputIsNoArchive) {
    auto empty = ZipReader::TryOpenMemory(ZipWriter().Finish());
    ASSERT_TRUE(empty.has_value()) << empty.error().message;
    EXPECT_TRUE(empty->Entries().empty());

    auto nothing = ZipReader::TryOpenMemory("");
    ASSERT_FALSE(nothing.has_value());
    EXPECT_EQ(nothing.error().kind, ArchiveErrorKind::NotAnArchive);
}

// Cuts the archive at each length from 1 to one byte short of complete. The end record comes last
// in a ZIP, so even the longest prefix has lost part of it. Each failure must carry a message as
// well.
TEST(ZipReader, EveryTruncationIsAnErrorValue) {
    std::string bytes = BuildArchive();
    for (std::size_t n = 1; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        auto r = ZipReader::TryOpenMemory(bytes.substr(0, n));
        ASSERT_FALSE(r.has_value());
        EXPECT_FALSE(r.error().message.empty());
    }
}

// The generator has a fixed seed, so the same garbage comes up in each run. Two inputs begin with
// genuine ZIP signatures to get past a check of the first bytes alone, which is why either error
// kind is accepted.
TEST(ZipReader, GarbageIsNotAnArchive) {
    std::mt19937 rng(7);
    std::string random(4096, '\0');
    for (char& c : random) c = static_cast<char>(rng());
    const std::string inputs[] = {random, "plain text, not a zip", std::string("PK\x03\x04", 4) + random,
                                  std::string("PK\x05\x06", 4)};
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.substr(0, 8));
        auto r = ZipReader::TryOpenMemory(input);
        ASSERT_FALSE(r.has_value());
        EXPECT_TRUE(r.error().kind == ArchiveErrorKind::NotAnArchive || r.error().kind == ArchiveErrorKind::Damaged);
    }
}

// Damage inside the data leaves the directory intact, so the archive must still open and the other
// entry must still read correctly. Victim 1 is the stored entry and victim 2 the deflated one.
TEST(ZipReader, CorruptEntryDataFailsThatEntryOnly) {
    ZipWriter w;
    ASSERT_TRUE(w.TryAdd("good.ab", "fine", ZipMethod::Stored).has_value());
    ASSERT_TRUE(w.TryAdd("stored.ab", Pattern(3000), ZipMethod::Stored).has_value());
    ASSERT_TRUE(w.TryAdd("deflated.ab", Pattern(3000), ZipMethod::Deflated).has_value());
    for (std::size_t victim : {std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE(victim);
        // Takes fresh bytes in each round, so the damage of the first victim is gone before the
        // second is hit.
        std::string bytes = w.Finish();
        // XOR with a value other than zero is certain to change the byte, whatever it was.
        bytes[w.DataOffset(victim) + 10] ^= 0x5A;
        auto reader = ZipReader::TryOpenMemory(bytes);
        ASSERT_TRUE(reader.has_value()) << reader.error().message;
        auto bad = ReadAll(*reader, reader->Entries()[victim]);
        ASSERT_FALSE(bad.has_value());
        EXPECT_EQ(bad.error().kind, ArchiveErrorKind::EntryDamaged) << bad.error().message;
        auto good = ReadAll(*reader, reader->Entries()[0]);
        ASSERT_TRUE(good.has_value());
        EXPECT_EQ(*good, "fine");
    }
}

// Inverts each byte of the archive in turn. No outcome is asserted, because a flip may hit a field
// that does not matter; the test passes if opening and reading come back with data or an error,
// and ReadAll still checks the chunk bound.
TEST(ZipReader, AnyFlippedByteGivesDataOrAnErrorNeverACrash) {
    std::string original = BuildArchive();
    for (std::size_t i = 0; i < original.size(); ++i) {
        std::string bytes = original;
        bytes[i] = static_cast<char>(bytes[i] ^ 0xFF);
        auto reader = ZipReader::TryOpenMemory(bytes);
        if (!reader) continue;
        for (const auto& e : reader->Entries()) (void)ReadAll(*reader, e);
    }
}

// A callback that returns false and one that throws must both end as WriterFailed, with the
// exception kept inside the copy call.
TEST(ZipReader, WriterThatStopsOrThrowsEndsTheCopyWithAnError) {
    auto reader = ZipReader::TryOpenMemory(BuildArchive());
    ASSERT_TRUE(reader.has_value());
    // Entry 0 is the folder, so entry 1 is the one of 5000 bytes. It has to arrive in at least two
    // chunks for this test to work.
    const auto& big = reader->Entries()[1];
    int calls = 0;
    // The first call returns true and the second false, so a count of exactly 2 shows that nothing
    // was handed over after the refusal.
    auto stopped = reader->TryCopyEntry(big, [&](std::span<const std::byte>) { return ++calls < 2; });
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error().kind, ArchiveErrorKind::WriterFailed);
    EXPECT_EQ(calls, 2);
    auto threw = reader->TryCopyEntry(big, [](std::span<const std::byte>) -> bool { throw std::runtime_error("x"); });
    ASSERT_FALSE(threw.has_value());
    EXPECT_EQ(threw.error().kind, ArchiveErrorKind::WriterFailed);

    // The archive has five entries, so index 99 belongs to none of them and must be refused rather
    // than used to look one up.
    platform::ZipEntry stranger{99, "nope", 0, 0, false};
    auto none = reader->TryCopyEntry(stranger, [](std::span<const std::byte>) { return true; });
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().kind, ArchiveErrorKind::NoSuchEntry);
}

// Two separate builds must match byte for byte, so nothing that varies between runs, such as the
// current time, may get into the output. Empty names and names ending in a slash are refused for
// files.
TEST(ZipWriter, SameInputGivesSameBytes) {
    EXPECT_EQ(BuildArchive(), BuildArchive());
    ZipWriter w;
    EXPECT_FALSE(w.TryAdd("", "x").has_value());
    EXPECT_FALSE(w.TryAdd("dir/", "x").has_value());
}

struct NameCase {
    const char* name;
    bool safe;
};
// A component that is exactly one or two dots makes a name unsafe, while three dots or dots inside
// a word do not. Empty components, a leading slash, backslashes and a drive-like prefix are
// refused too, but one trailing slash is allowed for folders.
const NameCase kNames[] = {
    {"hotfix.dll", true},   {"a/b/c.ab", true},   {"folder/", true},     {"\xE4\xB8\xAD.ab", true},
    {"", false},            {"/etc/passwd", false}, {"../x", false},     {"a/../../x", false},
    {"a/./b", false},       {"a//b", false},      {"..", false},         {"a\\..\\b", false},
    {"C:evil", false},      {"a/..", false},      {"...", true},         {"a..b", true},
};

TEST(ZipReader, SafeEntryNamesStayInsideTheirFolder) {
    for (const auto& c : kNames) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::IsSafeEntryName(c.name), c.safe);
    }
}

using namespace rztest::zip;

// Three entries: a small deflated one, a larger deflated one (streamed with a small buffer) and a
// stored one.
struct Damage {
    // Shown in the failure trace to tell which row failed.
    const char* what;
    // Changes the finished bytes in place. The writer is passed along because it knows where each
    // entry's data starts.
    std::function<void(std::string&, const ZipWriter&)> apply;
    bool opens;                  // the directory is still readable
    std::size_t victim;          // the entry that then fails
    // The error expected from the open if opens is false, otherwise from copying the victim. In
    // the first case victim is not used.
    ArchiveErrorKind kind;
};

// Each row breaks one thing in an otherwise good archive. Damage to the directory as a whole must
// stop the open; damage to one entry must fail that entry alone and leave the other two readable.
TEST(ZipReader, DamagedDirectoriesAndEntriesFailCleanly) {
    ZipWriter w;
    ASSERT_TRUE(w.TryAdd("small.ab", Pattern(1500)).has_value());
    ASSERT_TRUE(w.TryAdd("large.ab", Pattern(200000)).has_value());
    ASSERT_TRUE(w.TryAdd("stored.ab", Pattern(3000), ZipMethod::Stored).has_value());
    // The declared sizes are chosen around the real ones: small.ab holds 1500 bytes and is
    // declared as 1000, while large.ab holds 200000 and is declared once as 100000 and once as
    // 300000. Both too much and too little data must be noticed.
    const std::vector<Damage> cases = {
        {"directory cut short under its end record",
         [](std::string& b, const ZipWriter&) { b.erase(DirectoryHeader(b, 2) + 10, 20); }, false, 0,
         ArchiveErrorKind::Damaged},
        {"directory offset past the archive",
         [](std::string& b, const ZipWriter&) { Set32(b, EndRecord(b) + 16, static_cast<std::uint32_t>(b.size())); },
         false, 0, ArchiveErrorKind::Damaged},
        {"more entries declared than the directory holds",
         [](std::string& b, const ZipWriter&) {
             // The end record holds the entry count twice. Both go from 3 to 4, so they agree with
             // each other and only the directory contradicts them.
             Set16(b, EndRecord(b) + 8, 4);
             Set16(b, EndRecord(b) + 10, 4);
         },
         false, 0, ArchiveErrorKind::Damaged},
        {"entry count beyond the limit",
         [](std::string& b, const ZipWriter&) { DeclareEntryCount(b, ZipReader::kMaxEntries + 1); },
         false, 0, ArchiveErrorKind::OverLimit},
        {"two entries share their bytes",
         [](std::string& b, const ZipWriter&) { Set32(b, DirectoryHeader(b, 1) + 42, 0); }, false, 0,
         ArchiveErrorKind::Damaged},
        {"bad local header signature",
         [](std::string& b, const ZipWriter&) { b[0] = 'X'; }, true, 0, ArchiveErrorKind::EntryDamaged},
        {"local name differs from the directory",
         [](std::string& b, const ZipWriter& w) { b[w.DataOffset(1) - 2] = 'X'; }, true, 1,
         ArchiveErrorKind::EntryDamaged},
        {"checksum mismatch of an entry read whole",
         [](std::string& b, const ZipWriter&) { b[DirectoryHeader(b, 0) + 16] ^= 1; }, true, 0,
         ArchiveErrorKind::EntryDamaged},
        {"checksum mismatch of a streamed entry",
         [](std::string& b, const ZipWriter&) { b[DirectoryHeader(b, 1) + 16] ^= 1; }, true, 1,
         ArchiveErrorKind::EntryDamaged},
        {"inflates past its declared size, read whole",
         [](std::string& b, const ZipWriter&) { Set32(b, DirectoryHeader(b, 0) + 24, 1000); }, true, 0,
         ArchiveErrorKind::EntryDamaged},
        {"inflates past its declared size, streamed",
         [](std::string& b, const ZipWriter&) { Set32(b, DirectoryHeader(b, 1) + 24, 100000); }, true, 1,
         ArchiveErrorKind::EntryDamaged},
        {"shorter than declared",
         [](std::string& b, const ZipWriter&) { Set32(b, DirectoryHeader(b, 1) + 24, 300000); }, true, 1,
         ArchiveErrorKind::EntryDamaged},
        {"compressed size past its place",
         [](std::string& b, const ZipWriter&) { Set32(b, DirectoryHeader(b, 0) + 20, 100000); }, true, 0,
         ArchiveErrorKind::EntryDamaged},
        {"declared size beyond the entry limit",
         [](std::string& b, const ZipWriter&) { Set32(b, DirectoryHeader(b, 1) + 24, 0xFFFFFFFE); }, true, 1,
         ArchiveErrorKind::OverLimit},
        {"encrypted",
         [](std::string& b, const ZipWriter&) { b[DirectoryHeader(b, 2) + 8] |= 1; }, true, 2,
         ArchiveErrorKind::Unsupported},
        {"unknown method",
         [](std::string& b, const ZipWriter&) { Set16(b, DirectoryHeader(b, 2) + 10, 12); }, true, 2,
         ArchiveErrorKind::Unsupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from undamaged bytes, so the damage does not add up.
        std::string bytes = w.Finish();
        c.apply(bytes, w);
        auto reader = ZipReader::TryOpenMemory(bytes);
        if (!c.opens) {
            ASSERT_FALSE(reader.has_value());
            EXPECT_EQ(reader.error().kind, c.kind) << reader.error().message;
            continue;
        }
        ASSERT_TRUE(reader.has_value()) << reader.error().message;
        for (const auto& e : reader->Entries()) {
            // Counts what reaches the callback, which refuses as soon as the total passes the
            // declared size. With a buffer of 4096 the 1500 bytes of small.ab fit in one piece,
            // while large.ab has to be streamed.
            std::size_t handed = 0;
            auto copied = reader->TryCopyEntry(
                e, [&](std::span<const std::byte> chunk) { return (handed += chunk.size()) <= e.size; }, 4096);
            if (e.index == c.victim) {
                ASSERT_FALSE(copied.has_value());
                EXPECT_EQ(copied.error().kind, c.kind) << copied.error().message;
                EXPECT_LE(handed, e.size) << "never more than declared";
            } else {
                EXPECT_TRUE(copied.has_value()) << e.name << ": " << copied.error().message;
            }
        }
    }
}

// Reports a copy error as a test failure and still returns what was collected, so callers can
// compare the result directly. ReadAll is for entries that are allowed to fail.
std::string ReadWhole(const ZipReader& reader, const platform::ZipEntry& e, std::size_t buffer) {
    std::string out;
    const auto copied = reader.TryCopyEntry(
        e,
        [&](std::span<const std::byte> chunk) {
            out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
            return true;
        },
        buffer);
    EXPECT_TRUE(copied.has_value()) << e.name << ": " << copied.error().message;
    return out;
}

// The entry count no longer fits in 16 bits, so the writer and the reader both have to handle the
// ZIP64 form.
TEST(ZipReader, ManyEntriesNeedZip64AndReadTheSameFromAnotherWriter) {
    constexpr int kCount = 70'000;  // past the 65 535 of the classic end record
    ZipWriter w;
    for (int i = 0; i < kCount; ++i) {
        ASSERT_TRUE(w.TryAdd("f" + std::to_string(i) + ".ab", std::to_string(i * 7), ZipMethod::Stored).has_value());
    }
    const std::string ours = w.Finish();

    // The same entries written by libzip to a file, read back through the file path.
    const auto path = std::filesystem::temp_directory_path() / ("rz_zip64_" + std::to_string(::getpid()) + ".zip");
    // ZIP_EXCL makes zip_open fail if the file exists, so a leftover has to go first.
    std::filesystem::remove(path);
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    ASSERT_NE(archive, nullptr);
    // Sized in advance because libzip keeps pointers into these strings until zip_close. Growing
    // the vector would move the short strings and leave those pointers dangling.
    std::vector<std::string> data(kCount);
    for (int i = 0; i < kCount; ++i) {
        data[i] = std::to_string(i * 7);
        // The final 0 tells libzip not to free the buffer, which stays owned by the vector.
        zip_source_t* source = zip_source_buffer(archive, data[i].data(), data[i].size(), 0);
        ASSERT_GE(zip_file_add(archive, ("f" + std::to_string(i) + ".ab").c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    // The contents are read and written only here, so data must still be alive.
    ASSERT_EQ(zip_close(archive), 0);

    auto fromOurs = ZipReader::TryOpenMemory(ours);
    ASSERT_TRUE(fromOurs.has_value()) << fromOurs.error().message;
    auto fromLibzip = ZipReader::TryOpenFile(path);
    ASSERT_TRUE(fromLibzip.has_value()) << fromLibzip.error().message;
    for (const ZipReader* reader : {&*fromOurs, &*fromLibzip}) {
        ASSERT_EQ(reader->Entries().size(), static_cast<std::size_t>(kCount));
        // Checks both ends and the positions around 65 535, where a 16-bit index would wrap: 65
        // 536 would come out as entry 0.
        for (int i : {0, 1, 65'534, 65'535, 65'536, kCount - 1}) {
            SCOPED_TRACE(i);
            const auto& e = reader->Entries()[static_cast<std::size_t>(i)];
            EXPECT_EQ(e.name, "f" + std::to_string(i) + ".ab");
            EXPECT_EQ(ReadWhole(*reader, e, 2048), std::to_string(i * 7));
        }
    }
    std::filesystem::remove(path);
}

// Six threads read from two shared readers without any locking of their own, odd threads from the
// file and even ones from memory.
TEST(ZipReader, OneReaderServesManyThreadsAtOnce) {
    ZipWriter w;
    std::vector<std::string> data;
    for (int i = 0; i < 64; ++i) {
        // Lengths grow from 101 bytes to 62 913, and the number at the end differs for each entry,
        // so a mix-up between entries shows in the comparison.
        data.push_back(Pattern(static_cast<std::size_t>(100 + i * 997)) + std::to_string(i));
        ASSERT_TRUE(w.TryAdd("e" + std::to_string(i), data.back(), i % 3 ? ZipMethod::Deflated : ZipMethod::Stored)
                        .has_value());
    }
    const std::string bytes = w.Finish();
    const auto path = std::filesystem::temp_directory_path() / ("rz_shared_" + std::to_string(::getpid()) + ".zip");
    std::ofstream(path, std::ios::binary) << bytes;
    auto fromMemory = ZipReader::TryOpenMemory(bytes);
    auto fromFile = ZipReader::TryOpenFile(path);
    // Checked before any thread starts, because leaving the function with joinable threads would
    // terminate the process.
    ASSERT_TRUE(fromMemory.has_value() && fromFile.has_value());
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // The thread number is captured by value, since the loop changes t while the threads run.
        threads.emplace_back([&, t] {
            const ZipReader& reader = t % 2 ? *fromFile : *fromMemory;
            for (int round = 0; round < 4; ++round) {
                for (std::size_t i = 0; i < data.size(); ++i) {
                    // Alternates between a buffer larger than every entry and one of 1000 bytes,
                    // which only entry 0 fits into, so reads in one piece and streamed reads
                    // overlap in time.
                    const std::size_t buffer = (t + round) % 2 ? 256 * 1024 : 1000;
                    // Each thread starts 11 entries after the previous one and wraps round at 64,
                    // so different entries are being read at the same moment.
                    if (ReadWhole(reader, reader.Entries()[(i + t * 11) % data.size()], buffer) !=
                        data[(i + t * 11) % data.size()]) {
                        ++wrong;
                    }
                }
            }
        });
    }
    // All threads must be done before the counter is read and before the readers and data they
    // refer to go away.
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    std::filesystem::remove(path);
}

}  // namespace
