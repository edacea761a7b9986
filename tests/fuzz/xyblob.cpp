// Any bytes as an XY blob, through the three readers: from a memory stream, through an incremental
// blob handle, and straight from a statement's value. None reads outside the bytes; the three
// agree on what they accept; an accepted blob written anew reads back the same, bit for bit, and
// a blob in the writer's own layout is written back byte for byte.
#include "fuzzsupport.h"
#include "r_sqlite.h"
#include "r_sqlite_internal.h"

#include <cstring>
#include <memory>

namespace {

TliteDB* db = nullptr;

const TpolyXyValues sentinel = {{{1234.5, -1234.5}}, {}, {{-0.0, 0.0}}};

bool sameBits(const TpolyXyValues& a, const TpolyXyValues& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].size() != b[i].size() ||
            (!a[i].empty() && std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(xyrec)) != 0))
            return false;
    return true;
}

std::string bytesOf(TMemoryStream& m) {
    return std::string(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget({{"r_sqlite", r_sqlite::r_sqlite_initialization, r_sqlite::r_sqlite_finalization}});
    db = new TliteDB();
    db->onError = [](TObject*) {};
    db->setfile(":memory:");
    FUZZ_CHECK(db->valid() && db->ExecSQL("CREATE TABLE t (xy XYBLOB)"));
    writeSeeds([](const auto& add) {
        const TpolyXyValues shapes[] = {
            {},
            {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}},
            {{{-1e300, 2.5}}, {}, {{3, 4}, {5, 6}}},
            {{}},
        };
        for (const TpolyXyValues& xy : shapes) {
            TMemoryStream mem;
            r_sqlite::q->XYtoMem(xy, &mem);
            add(bytesOf(mem));
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TsqlBase& b = *r_sqlite::q;
    // An exact copy on the heap, so that a read past its end is a sanitizer report.
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(exact.get(), data, size);
    TpolyXyValues parsed = sentinel;
    uint32_t rings = 0;
    const bool accepted = r_sqlite_internal::readXYbytes(exact.get(), int64_t(size), parsed, rings);
    if (!accepted) FUZZ_CHECK(sameBits(parsed, sentinel));

    TMemoryStream mem;
    mem.Write(data, int64_t(size));
    TpolyXyValues fromStream = sentinel;
    const bool streamResult = b.MemToXY(&mem, fromStream);
    if (size > 8 && accepted) {
        FUZZ_CHECK(sameBits(fromStream, parsed));
        FUZZ_CHECK(streamResult == (rings > 0 && !parsed.back().empty()));
    } else {
        FUZZ_CHECK(!streamResult && sameBits(fromStream, sentinel));
    }

    FUZZ_CHECK(db->Delete("t", ""));
    FUZZ_CHECK(db->addnewRow("t", size ? "?" : "x''", &mem));
    sqlite3_blob* blob = nullptr;
    FUZZ_CHECK(b.SQLite3_blob_open(db->db(), "main", "t", "xy", db->getRowID("t", "1"), 0, &blob) == 0);
    TpolyXyValues fromHandle = sentinel;
    const bool handleResult = b.MemToXY(blob, fromHandle);
    b.SQLite3_blob_close(blob);
    FUZZ_CHECK(sameBits(fromHandle, accepted ? parsed : sentinel));
    FUZZ_CHECK(handleResult == (accepted && rings > 0));

    TpolyXyValues fromStatement = sentinel;
    const bool statementResult = db->getColumnXY("t", "xy", "1", fromStatement);
    FUZZ_CHECK(sameBits(fromStatement, accepted && size > 8 ? parsed : TpolyXyValues{}));
    FUZZ_CHECK(statementResult == (accepted && size > 8 && rings > 0));

    if (accepted) {
        TMemoryStream again;
        b.XYtoMem(parsed, &again);
        TpolyXyValues back = sentinel;
        b.MemToXY(&again, back);
        if (again.Size() > 8) FUZZ_CHECK(sameBits(back, parsed));
        int32_t pointSize = 0;
        std::memcpy(&pointSize, data, 4);
        if (pointSize == 16 && size_t(again.Size()) == size)
            FUZZ_CHECK(bytesOf(again) == fuzzBytes(data, size));
    }
    return 0;
}
