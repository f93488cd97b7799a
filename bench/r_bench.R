#!/usr/bin/env Rscript
# The duzu2 R package beside the C library's own reads, on the same acquisitions.
#
#   Rscript bench/r_bench.R [--build DIR] [--library DIR] [--points N] [--runs N]
#                           [--scratch DIR] [--quick]
#
# Writes the acquisitions of duzu2_bench with DIR/bench/duzu2_bench_acquisition (DIR a Release
# build with the benchmarks on, build-bench by default, as `make bench` makes it): a trace of
# 16 Mi points (--points) and 30,000 DAD spectra of 300 points. Then measures, in N rounds that
# take each figure in turn with its counterpart, the best and the median of the rounds' ratios:
#
#   (a) trace(acq, 0), a data frame of times and values, against the C library's read of the
#       same trace in its borrowed form (the library's request, no copy: the C++ path), timed
#       in C inside the package; and against that read plus one copy into two new R vectors
#       (the floor of a trace() that copies). trace() hands R the library's own arrays without
#       a copy (R vectors over them, copied only when R writes into one), so it beats that
#       floor. Target: >= 0.7 x the C++ path.
#   (b) spectra(acq), the matrix with its dimnames, against the library filling a new matrix of
#       its own in one pass, row by row as C and C++ hold it (the C++ matrix fill: a new buffer
#       per request, as spectra() makes a new R matrix), and column by column as R holds it.
#       Target: >= 0.7 x the C++ matrix fill. Also against the fill alone into a matrix made
#       and touched beforehand (where the two differ, by the kernel's time for new memory).
#
# The package is the one installed in --library, or else installed afresh (R CMD INSTALL,
# offline) into a temporary library against DIR's libduzu2_c. --quick: a trace of 1 Mi points
# and 3 rounds, to show the script works. Not a test: nothing fails on a figure.

args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  at <- match(name, args)
  if (is.na(at)) default else args[[at + 1L]]
}
script <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)[1])
root <- normalizePath(file.path(dirname(script), ".."))
quick <- "--quick" %in% args
build <- normalizePath(option("--build", file.path(root, "build-bench")), mustWork = TRUE)
points <- as.numeric(option("--points", if (quick) 1048576 else 16777216))
runs <- as.integer(option("--runs", if (quick) 3 else 9))
scratch <- option("--scratch", tempfile("duzu2-r-bench"))
library_dir <- option("--library", NA)

if (is.na(library_dir)) {
  library_dir <- file.path(scratch, "library")
  dir.create(library_dir, recursive = TRUE, showWarnings = FALSE)
  status <- system2(file.path(R.home("bin"), "R"),
                    c("CMD", "INSTALL", "--no-test-load", "-l", shQuote(library_dir),
                      shQuote(file.path(root, "r", "duzu2"))),
                    env = paste0("DUZU2_BUILD_DIR=", shQuote(build)), stdout = FALSE)
  if (status != 0) stop("R CMD INSTALL of r/duzu2 failed")
}
suppressPackageStartupMessages(library(duzu2, lib.loc = library_dir))

writer <- file.path(build, "bench", "duzu2_bench_acquisition")
if (!file.exists(writer)) {
  stop(sprintf("%s is missing: build %s with -DDUZU2_BUILD_BENCH=ON", writer, build))
}
status <- system2(writer, c(shQuote(scratch), "--points", format(points, scientific = FALSE)))
if (status != 0) stop("duzu2_bench_acquisition failed")

clock <- function() .Call(duzu2:::C_duzu2r_clock)
timed <- function(expr) {
  start <- clock()
  force(expr)
  clock() - start
}

# Each figure in turn with its counterparts, round after round; the memory of the last round
# is given back, untimed, before each.
measure <- function(work) {
  seconds <- matrix(NA_real_, runs, length(work), dimnames = list(NULL, names(work)))
  for (r in seq_len(runs)) {
    for (name in names(work)) {
      invisible(gc(verbose = FALSE))
      seconds[r, name] <- work[[name]]()
    }
  }
  seconds
}

# "best / median" of the ratios of a to b (speeds: b's time over a's), per round.
ratio <- function(seconds, a, b) {
  sprintf("%.2f / %.2f", min(seconds[, b]) / min(seconds[, a]),
          stats::median(seconds[, b] / seconds[, a]))
}
best_ms <- function(seconds, name) sprintf("%8.2f ms", 1000 * min(seconds[, name]))

cat(sprintf("duzu2 R package %s, %s; %d rounds, best / median\n", duzu2_version(),
            R.version.string, runs))

acq <- read_acquisition(file.path(scratch, "trace"))
n <- traces(acq)$points[1]
trace_times <- measure(list(
  r = function() timed(trace(acq, 0)),
  cpp = function() .Call(duzu2:::C_duzu2r_bench_trace, acq$handle, 0L, FALSE),
  floor = function() .Call(duzu2:::C_duzu2r_bench_trace, acq$handle, 0L, TRUE)
))
close(acq)
cat(sprintf("\n(a) trace(), %.0f points (%.0f Mi)\n", n, n / 2^20))
cat(sprintf("  R trace()                          %s\n", best_ms(trace_times, "r")))
cat(sprintf("  C++ path (borrowed read)           %s\n", best_ms(trace_times, "cpp")))
cat(sprintf("  floor (read + one copy into R)     %s\n", best_ms(trace_times, "floor")))
cat(sprintf("  R against the C++ path             %s x (target >= 0.7)\n",
            ratio(trace_times, "r", "cpp")))
cat(sprintf("  R against the copy's floor         %s x\n", ratio(trace_times, "r", "floor")))

acq <- read_acquisition(file.path(scratch, "spectra"))
m <- spectra(acq)
matrix_times <- measure(list(
  r = function() timed(spectra(acq)),
  rows = function() .Call(duzu2:::C_duzu2r_bench_matrix, acq$handle, 0L, TRUE),
  columns = function() .Call(duzu2:::C_duzu2r_bench_matrix, acq$handle, 1L, TRUE),
  fill = function() .Call(duzu2:::C_duzu2r_bench_matrix, acq$handle, 0L, FALSE)
))
close(acq)
cat(sprintf("\n(b) spectra(), %d spectra of %d points (%.0f MB of doubles)\n", nrow(m), ncol(m),
            8 * length(m) / 1e6))
cat(sprintf("  R spectra()                        %s\n", best_ms(matrix_times, "r")))
cat(sprintf("  C++ matrix fill, a new matrix      %s\n", best_ms(matrix_times, "rows")))
cat(sprintf("  the same in R's layout (columns)   %s\n", best_ms(matrix_times, "columns")))
cat(sprintf("  the fill alone, into a made matrix %s\n", best_ms(matrix_times, "fill")))
cat(sprintf("  R against the C++ matrix fill      %s x (target >= 0.7)\n",
            ratio(matrix_times, "r", "rows")))
cat(sprintf("  R against the same in its layout   %s x\n", ratio(matrix_times, "r", "columns")))
cat(sprintf("  R against the fill alone           %s x\n",
            ratio(matrix_times, "r", "fill")))

if (is.na(option("--scratch", NA))) unlink(scratch, recursive = TRUE)
