// A peer that floods the window: every block reaches the engine and its
// auto-save record, and the log stays within its budget with the newest
// lines kept.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <fstream>

#include "engine/send_text.h"
#include "window_fixture.h"

namespace kestrin::test {
namespace {

TEST_F(WindowTest, FloodThroughTheReceiveEntry) {
  struct Case { int blocks; int size; };
  // Long lines run into the character budget, short ones into the line cap.
  for (const Case& c : {Case{6000, 1000}, Case{130000, 4}}) {
    SCOPED_TRACE(c.size);
    Open();
    QTemporaryDir dir;
    const std::string path = (dir.path() + QStringLiteral("/recvdata.dat")).toStdString();
    ASSERT_TRUE(window->AutoSaveFile.Create(path, nullptr));
    window->State().AutoSaving = true;

    std::vector<std::uint8_t> block(static_cast<std::size_t>(c.size));
    std::uint64_t bytes = 0;
    for (int i = 0; i < c.blocks; ++i) {
      for (int j = 0; j < c.size; ++j) block[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(i * 7 + j);
      window->ProcessRecvData(block.data(), c.size);
      bytes += static_cast<std::uint64_t>(c.size);
      // The event loop runs now and then, as it would between socket reads.
      if (i % 64 == 0) QCoreApplication::processEvents();
    }
    window->FlushRecvDisplay();

    EXPECT_EQ(window->RecvEngineState().BlockCount(), static_cast<std::uint64_t>(c.blocks));
    EXPECT_EQ(window->RecvEngineState().ByteCount(), bytes);
    const int last = static_cast<int>((bytes - 1) % 4096);
    EXPECT_EQ(window->State().GridRow, last / 32 + 1);
    EXPECT_EQ(window->State().GridCol, last % 32 + 1);

    // Every block left its record in the file.
    window->AutoSaveFile.Close(nullptr);
    std::ifstream in(path, std::ios::binary);
    int records = 0;
    for (std::string line; std::getline(in, line);) ++records;
    EXPECT_EQ(records, c.blocks);

    // The log: within its budget, whole lines, the newest one last.
    const QTextDocument* doc = window->RichEdit_Recv->document();
    EXPECT_LE(doc->characterCount(), Tf_main::kRecvLogBudgetChars);
    EXPECT_LE(doc->blockCount(), Tf_main::kRecvLogMaxLines);
    const QStringList lines = window->RichEdit_Recv->Lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.back().toStdString(), BytesToHexText(std::span<const std::uint8_t>(block)));
    EXPECT_EQ(lines.front().size(), lines.back().size());
    EXPECT_GT(lines.size(), 1000);
  }
}

}  // namespace
}  // namespace kestrin::test
