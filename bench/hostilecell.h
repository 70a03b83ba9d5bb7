#pragma once

// The huge cell: a camera photo laid out through the real "一覧表示決定" with a large number
// typed into "縦", against the same photo at the default size. Each case runs in a child process
// of its own (this program again, with KUMI_BENCH_CELL set to the height typed), so its peak
// resident memory is its alone.
//
// A program that measures it calls, right after making its QApplication:
//     if (kumibench::isHostileCellChild()) return kumibench::runHostileCellChild();
// and later kumibench::reportHugeCell(), which prints one line per case and answers whether
// every case met the targets (an answer within 2 s; for the huge cells, peak memory within 2x
// the default size's).

namespace kumibench {

bool isHostileCellChild();
int runHostileCellChild();

bool reportHugeCell();

}  // namespace kumibench
