# The acquisition's handle: close() releases the files at once, the garbage collector's
# finalizer releases an acquisition nothing refers to any more, and what was read stays valid
# after either.

open_files <- function() {
  length(list.files("/proc/self/fd"))
}

test_that("close releases the acquisition's files at once", {
  skip_if_not(dir.exists("/proc/self/fd"), "no /proc/self/fd to count open files")
  before <- open_files()
  acq <- read_acquisition(demo_dir())
  expect_gt(open_files(), before)
  close(acq)
  expect_identical(open_files(), before)
})

test_that("the finalizer closes acquisitions nothing refers to any more", {
  skip_if_not(dir.exists("/proc/self/fd"), "no /proc/self/fd to count open files")
  gc()
  before <- open_files()
  for (i in 1:40) {
    acq <- read_acquisition(demo_dir())
    traces(acq)
  }
  rm(acq)
  expect_gt(open_files(), before)
  gc()
  expect_identical(open_files(), before)
})

test_that("what was read stays valid after the acquisition is closed", {
  acq <- read_acquisition(demo_dir())
  uv <- trace(acq, 0)
  m <- spectra(acq)
  close(acq)
  gc()
  again <- read_acquisition(demo_dir())
  on.exit(close(again))
  expect_identical(uv, trace(again, 0))
  expect_identical(m, spectra(again))
})

test_that("a copy of the acquisition shares its handle", {
  acq <- read_acquisition(demo_dir())
  copy <- acq
  close(copy)
  expect_false(is_open(acq))
  expect_output(print(acq), "(closed)", fixed = TRUE)
})

test_that("a trace's vectors read the library's arrays in place and copy before a write", {
  acq <- read_acquisition(demo_dir())
  on.exit(close(acq))
  uv <- trace(acq, 0)
  first <- uv$value[1]
  values <- uv$value
  values[1] <- 1e9
  uv$value[2] <- -1e9
  expect_identical(values[1], 1e9)
  expect_identical(uv$value[2], -1e9)
  again <- trace(acq, 0)
  expect_identical(again$value[1:2], c(first, trace(acq, 0)$value[2]))
  expect_false(identical(again$value, values))
  # What R does with any vector works on them: subsets, arithmetic, sorting, saving.
  expect_identical(unserialize(serialize(again, NULL)), again)
  expect_identical(rev(rev(again$time_s)), again$time_s)
  expect_identical(sum(again$value), sum(as.numeric(cli_json("trace", demo_dir(), "0",
                                                             "--json")$traces[[1]]$values)))
})
