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

// A backlog far beyond what the log can show, drawn the way the redraw timer
// draws it: no redraw inserts more than a slice, the log never leaves its
// budget, and once everything is drawn it holds exactly the newest lines that
// fit, in order and whole, even where lines drawn before the flood were older
// than lines dropped unseen.
TEST_F(WindowTest, RedrawsDrawTheBacklogInSlicesAndEndWithTheNewestLines) {
  // `before` blocks of `beforeSize` bytes are drawn first, then `blocks` of
  // `size` bytes pour in.
  struct Case { int before, beforeSize, blocks, size; };
  for (const Case& c : {Case{0, 0, 900, 1000},        // fits: drawn in slices, nothing dropped
                        Case{3000, 4, 3000, 1000},    // the character budget drops pending and drawn lines
                        Case{50000, 4, 130000, 4}}) {  // the line cap does
    SCOPED_TRACE(c.size);
    Open();
    // Block i starts with its number, so that every line is its own.
    std::vector<QString> stream;
    auto feed = [&](int i, int size) {
      std::vector<std::uint8_t> block(static_cast<std::size_t>(size));
      for (int j = 0; j < size; ++j) block[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(j < 4 ? i >> (8 * j) : j);
      window->ProcessRecvData(block.data(), size);
      stream.push_back(QString::fromLatin1(BytesToHexText(std::span<const std::uint8_t>(block))));
    };
    for (int i = 0; i < c.before; ++i) feed(i, c.beforeSize);
    window->FlushRecvDisplay();
    // The flood: no event is served meanwhile.
    for (int i = c.before; i < c.before + c.blocks; ++i) feed(i, c.size);

    const QTextDocument* doc = window->RichEdit_Recv->document();
    const int total = static_cast<int>(stream.size());
    int redraws = 0;
    while (window->RecvLogPendingLines() > 0 && redraws < 1000) {
      const int pendingBefore = window->RecvLogPendingLines();
      window->DrawRecvSlice();
      ++redraws;
      const int pendingAfter = window->RecvLogPendingLines();
      ASSERT_LT(pendingAfter, pendingBefore);
      qsizetype drawn = 0;
      for (int k = total - pendingBefore; k < total - pendingAfter; ++k) drawn += stream[static_cast<std::size_t>(k)].size() + 1;
      EXPECT_LE(pendingBefore - pendingAfter, Tf_main::kRecvLogSliceLines);
      EXPECT_LE(drawn, Tf_main::kRecvLogSliceChars);
      EXPECT_LE(doc->characterCount(), Tf_main::kRecvLogBudgetChars);
      EXPECT_LE(doc->blockCount(), Tf_main::kRecvLogMaxLines);
      EXPECT_EQ(window->RichEdit_Recv->Line(window->RichEdit_Recv->LineCount() - 1),
                stream[static_cast<std::size_t>(total - pendingAfter - 1)]);
    }
    EXPECT_GT(redraws, 1);

    // The newest lines that fit: their characters with a break each, plus
    // the empty line behind them, within the budget; and as many lines.
    qsizetype chars = 1;
    int keep = 0;
    while (keep < total && chars + stream[static_cast<std::size_t>(total - keep - 1)].size() + 1 <= Tf_main::kRecvLogBudgetChars &&
           keep + 2 <= Tf_main::kRecvLogMaxLines) {
      chars += stream[static_cast<std::size_t>(total - keep - 1)].size() + 1;
      ++keep;
    }
    const QStringList lines = window->RichEdit_Recv->Lines();
    ASSERT_EQ(lines.size(), keep);
    for (int k = 0; k < keep; ++k) {
      if (lines[k] != stream[static_cast<std::size_t>(total - keep + k)]) {
        ADD_FAILURE() << "line " << k << " of " << keep << " is not the stream's line " << total - keep + k;
        break;
      }
    }
  }
}

}  // namespace
}  // namespace kestrin::test
