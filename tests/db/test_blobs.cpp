// Blobs: streamed in segments and bound whole.
#include "AllocationCounter.h"
#include "TempDb.h"

#include <random>

using namespace fbxtest;
using fbx::Bytes;
using fbx::Value;

namespace {
// The same size and seed give the same bytes again, so a failing case can be repeated. The mask
// lets zero bytes and bytes above 127 occur.
std::string noise(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = char(gen() & 0xFF);
    return s;
}
} // namespace

class Blobs : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db_.execute("CREATE TABLE B (ID INTEGER, DADOS BLOB SUB_TYPE 0, TEXTO BLOB SUB_TYPE 1)");
    }
};

TEST_F(Blobs, BinaryRoundTripsByteForByte)
{
    // The sizes cover an empty blob, one byte, both sides of 16 KiB and of 64 KiB, and 20 MiB
    // (20971520 bytes).
    const size_t sizes[] = {0, 1, 16383, 16384, 65535, 65536, 20u << 20};
    for (const size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string data = noise(size, unsigned(size));
        // The sizes share one table, so the previous round's rows with IDs 1 and 2 must go first.
        db_.execute("DELETE FROM B");
        // Streamed in odd-sized pieces.
        {
            fbx::Transaction tx = db_.startTransaction();
            fbx::BlobWriter w(tx);
            // 20 MiB takes 210 writes: 209 full pieces and a last one of 70893 bytes, since substr
            // cuts at the end. Size 0 writes nothing and closes an empty blob.
            for (size_t at = 0; at < data.size(); at += 100003)
                w.write(std::string_view(data).substr(at, 100003));
            const fbx::BlobId id = w.close();
            tx.execute("INSERT INTO B (ID, DADOS) VALUES (1, ?)", {id});
            tx.commit();
        }
        // Bound whole.
        db_.execute("INSERT INTO B (ID, DADOS) VALUES (2, ?)", {Bytes{data}});

        fbx::Transaction tx = db_.startTransaction();
        fbx::Statement ref(tx, "SELECT DADOS FROM B WHERE ID = 1");
        // In reference mode the column gives the blob's id instead of its content, and the reader
        // then opens that id in the same transaction.
        ref.setBlobMode(fbx::BlobMode::Reference);
        ref.execute(tx);
        ASSERT_TRUE(ref.fetch());
        ASSERT_TRUE(ref.get(0).is<fbx::BlobId>());
        fbx::BlobReader r(tx, ref.get(0).as<fbx::BlobId>());
        EXPECT_EQ(r.totalLength(), int64_t(size));
        std::string back, piece;
        while (r.read(piece, 40000))
            back += piece;
        r.close();
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of binary data.
        EXPECT_TRUE(back == data);
        ref.close();

        fbx::Statement load(tx, "SELECT DADOS FROM B WHERE ID = 2");
        load.execute(tx);
        ASSERT_TRUE(load.fetch());
        ASSERT_TRUE(load.get(0).is<Bytes>());
        EXPECT_TRUE(load.get(0).as<Bytes>().data == data);
        EXPECT_TRUE(load.columns()[0].isBinary());
    }
}

TEST_F(Blobs, TextBlobIsConvertedAndNullStaysNull)
{
    const std::string text = std::string("Atenção, licitação, €\n") + std::string(70000, 'x') + "ç";
    db_.execute("INSERT INTO B (ID, TEXTO, DADOS) VALUES (1, ?, NULL)", {text});
    fbx::Statement st(db_, "SELECT TEXTO, DADOS, CHAR_LENGTH(TEXTO) FROM B");
    st.execute();
    ASSERT_TRUE(st.fetch());
    EXPECT_TRUE(st.get(0) == Value(text));
    EXPECT_TRUE(st.get(1).isNull());
    // Counted in characters, not bytes: 21 up to the euro sign, the line break, 70000 x and the
    // final ç make 70023. The same text takes 70030 bytes in UTF-8.
    EXPECT_EQ(st.get(2).toInt64(), int64_t(21 + 1 + 70000 + 1));
    st.close();
    // A blob read in reference mode keeps the stored bytes.
    fbx::Transaction tx = db_.startTransaction();
    fbx::Statement ref(tx, "SELECT TEXTO FROM B");
    ref.setBlobMode(fbx::BlobMode::Reference);
    ref.execute(tx);
    ASSERT_TRUE(ref.fetch());
    fbx::BlobReader r(tx, ref.get(0).as<fbx::BlobId>());
    // The stored text has one byte per character, so these seven characters take seven bytes,
    // where UTF-8 would need nine.
    EXPECT_EQ(r.readAll().substr(0, 7), "Aten\xE7\xE3o");
}

// A list's short blobs are read into strings of their size: no large buffer
// per blob, which would cost more than the blob itself.
TEST_F(Blobs, ShortBlobsAreReadWithoutALargeBuffer)
{
    const std::string text(530, 'x');
    const std::string bytes = noise(530, 7);
    db_.execute("INSERT INTO B (ID, DADOS, TEXTO) VALUES (1, ?, ?)", {Bytes{bytes}, text});
    fbx::Statement st(db_, "SELECT DADOS, TEXTO FROM B");
    st.execute();
    size_t allocated = 0;
    {
        // Counting starts after execute and ends before the checks below, so only what the fetch
        // requests through operator new on this thread is measured.
        AllocationCounter counter;
        ASSERT_TRUE(st.fetch());
        allocated = counter.bytes();
    }
    // The blobs hold 1060 bytes together. The limit is strict, so even one buffer of 16384 bytes
    // fails the test.
    EXPECT_LT(allocated, 16u * 1024) << "bytes allocated to read two blobs of 530 bytes";
    EXPECT_TRUE(st.get(0) == Value(Bytes{bytes}));
    EXPECT_TRUE(st.get(1) == Value(text));
}
