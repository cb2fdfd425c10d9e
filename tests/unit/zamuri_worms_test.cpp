// The worms step by step: StepWorm called directly on the simulated PC's
// video memory, with the worm tables and the random sequence set up by the
// test; and the random generator itself.
#include <gtest/gtest.h>
#include <string.h>

#include "random.h"
#include "worms.h"
#include "zamuri_fixture.h"

namespace {

using namespace zamuri_test;
using zamuri::CurrentWorm;
using zamuri::WormTable;

struct Position {
  int row, column;
  bool operator==(const Position& o) const { return row == o.row && column == o.column; }
};

// A blank screen, worm tables at zero and the generator at its start before
// every test, and again after it.
class ZamuriWorms : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  void Reset() {
    memset(&WormTable, 0, sizeof WormTable);
    CurrentWorm = 0;
    zamuri::SeedRandom(1);
    pc.SetVideo(std::vector<uint16_t>(plat::kScreenCells, kBlank));
  }

  // Worm 0's ten cells, oldest first (slot 0 on), the head last.
  void Lay(const std::vector<Position>& cells) {
    for (int i = 0; i < zamuri::kWormCells; ++i) {
      WormTable.columns[0][i] = static_cast<int16_t>(cells[i].column);
      WormTable.rows[0][i] = static_cast<int16_t>(cells[i].row);
    }
    WormTable.ringIndex[0] = 0;
  }
  // The same, drawn as a worm looks between steps: nine dots and a head.
  void LayDrawn(const std::vector<Position>& cells) {
    Lay(cells);
    for (int i = 1; i < zamuri::kWormCells - 1; ++i)
      pc.SetCell(cells[i].row, cells[i].column, kDot);
    const Position head = cells.back();
    pc.SetCell(head.row, head.column, static_cast<uint16_t>(pc.Cell(head.row, head.column) | 0x25));
  }
  Position Head() const { return Position{WormTable.headRow[0], WormTable.headColumn[0]}; }
  void Step() {
    CurrentWorm = 0;
    zamuri::StepWorm();
  }

  sim::Pc pc;
};

std::vector<Position> Row(int row, int firstColumn, int step = 1) {
  std::vector<Position> cells;
  for (int i = 0; i < 10; ++i) cells.push_back(Position{row, firstColumn + step * i});
  return cells;
}

std::vector<Position> Column(int column, int firstRow, int step = 1) {
  std::vector<Position> cells;
  for (int i = 0; i < 10; ++i) cells.push_back(Position{firstRow + step * i, column});
  return cells;
}

bool Adjacent(Position a, Position b) {
  const int dc = (a.column - b.column + 80) % 80, dr = (a.row - b.row + 25) % 25;
  return (a.row == b.row && (dc == 1 || dc == 79)) ||
         (a.column == b.column && (dr == 1 || dr == 24));
}

// The C standard's example rand(): from srand(1) it gives these numbers.
TEST(ZamuriRandom, TheCLibrarySequence) {
  zamuri::SeedRandom(1);
  const int expected[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};
  for (int e : expected) EXPECT_EQ(zamuri::Random(), e);
  zamuri::SeedRandom(7 * 61);
  const int first = zamuri::Random();
  zamuri::SeedRandom(7 * 61);
  EXPECT_EQ(zamuri::Random(), first);
}

// On a blank screen a worm shows as nine dots and a "%" head, one cell
// after the other, and nothing else is on the screen. (Counted once the
// cells of the initial layout have left the ring: they were never drawn,
// so in its first ten steps a worm may crawl over them, and blanking them
// then takes a dot away.)
TEST_F(ZamuriWorms, NineDotsAndAHeadOnABlankScreen) {
  zamuri::SeedRandom(7 * 61);
  Lay(Row(12, 40));
  for (int i = 0; i < 20; ++i) Step();
  std::vector<Position> ring;
  for (int i = 0; i < 10; ++i) {
    const int slot = (WormTable.ringIndex[0] + i) % 10;
    ring.push_back(Position{WormTable.rows[0][slot], WormTable.columns[0][slot]});
  }
  EXPECT_EQ(ring.back(), Head());
  int dots = 0, heads = 0, others = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const uint16_t cell = pc.Cell(row, column);
      if (cell == kDot)
        ++dots;
      else if (cell == 0x0725)
        ++heads;
      else if (cell != kBlank)
        ++others;
    }
  }
  EXPECT_EQ(dots, 9);
  EXPECT_EQ(heads, 1);
  EXPECT_EQ(others, 0);
  EXPECT_EQ(pc.Cell(Head().row, Head().column), 0x0725);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(pc.Cell(ring[i].row, ring[i].column), kDot) << "ring cell " << i;
    EXPECT_TRUE(Adjacent(ring[i], ring[i + 1])) << "ring cells " << i << " and " << i + 1;
  }
}

// Dots on all four sides: six moves are tried and rejected, the head stays
// and is drawn on the dot it just became ("/"), and no seventh number is
// drawn.
TEST_F(ZamuriWorms, WalledInByDots) {
  LayDrawn(Row(12, 40));
  pc.SetCell(11, 49, kDot);
  pc.SetCell(13, 49, kDot);
  pc.SetCell(12, 50, Word('.', 0x4F));  // a dot of the user's text is a wall too
  zamuri::SeedRandom(427);
  Step();
  EXPECT_EQ(Head(), (Position{12, 49}));
  EXPECT_EQ(pc.Cell(12, 49), 0x072F);
  EXPECT_EQ(pc.Cell(12, 40), kBlank);
  EXPECT_EQ(WormTable.tries[0], 7);
  EXPECT_EQ(WormTable.columns[0][0], 49);  // the same cell enters the ring again
  EXPECT_EQ(WormTable.ringIndex[0], 1);
  const int next = zamuri::Random();
  zamuri::SeedRandom(427);
  for (int i = 0; i < 6; ++i) zamuri::Random();
  EXPECT_EQ(next, zamuri::Random());
}

// A worm whose only way out is across an edge comes back in at the
// opposite edge, on the same row or column. Seeds are tried until the move
// is made (each try may also end walled in, on its own cell); the head is
// never anywhere else.
struct EdgeCase {
  const char* edge;
  std::vector<Position> worm;  // oldest first, the head at the edge
  Position wall1, wall2;       // the head's other free neighbours, made dots
  Position across;
};

TEST_F(ZamuriWorms, WrapAroundAtEachEdge) {
  const EdgeCase cases[] = {
      {"right", Row(5, 71), {4, 80}, {6, 80}, {5, 1}},
      {"left", Row(5, 10, -1), {4, 1}, {6, 1}, {5, 80}},
      {"bottom", Column(30, 16), {25, 29}, {25, 31}, {1, 30}},
      {"top", Column(30, 10, -1), {1, 29}, {1, 31}, {25, 30}},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.edge);
    bool crossed = false;
    for (uint32_t seed = 1; seed <= 20 && !crossed; ++seed) {
      Reset();
      LayDrawn(c.worm);
      pc.SetCell(c.wall1.row, c.wall1.column, kDot);
      pc.SetCell(c.wall2.row, c.wall2.column, kDot);
      zamuri::SeedRandom(seed);
      Step();
      const Position head = Head();
      if (head == c.across) {
        crossed = true;
        EXPECT_EQ(pc.Cell(head.row, head.column), 0x0725);
      } else {
        EXPECT_EQ(head, c.worm.back()) << "seed " << seed;
      }
      const std::vector<uint16_t> video = pc.Video();
      for (int i = 0; i < plat::kScreenCells; ++i) {
        const uint16_t cell = video[i];
        const Position at{i / 80 + 1, i % 80 + 1};
        if (cell != kBlank && cell != kDot && !(at == head)) {
          ADD_FAILURE() << "seed " << seed << ": row " << at.row << " column " << at.column;
        }
      }
    }
    EXPECT_TRUE(crossed);
  }
}

// The head ORs 25h into the character it lands on ("a" becomes "e") and
// keeps its attribute; the next step makes it a dot, and ten steps later
// the worm has blanked it.
TEST_F(ZamuriWorms, LettersChangedByTheHead) {
  Lay(Row(12, 40));
  const Position around[] = {{12, 50}, {12, 48}, {13, 49}, {11, 49}};
  for (const Position& p : around) pc.SetCell(p.row, p.column, Word('a', 0x1E));
  zamuri::SeedRandom(427);
  Step();
  const Position head = Head();
  int changed = 0;
  for (const Position& p : around) {
    if (p == head) {
      ++changed;
      EXPECT_EQ(pc.Cell(p.row, p.column), Word('e', 0x1E));
    } else {
      EXPECT_EQ(pc.Cell(p.row, p.column), Word('a', 0x1E));
    }
  }
  ASSERT_EQ(changed, 1);
  Step();
  EXPECT_EQ(pc.Cell(head.row, head.column), kDot);
  for (int i = 0; i < 9; ++i) Step();
  const uint16_t now = pc.Cell(head.row, head.column);
  EXPECT_TRUE(now == kBlank || now == 0x0725) << std::hex << now;  // or the head back on it
}

}  // namespace
