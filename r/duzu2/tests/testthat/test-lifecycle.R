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
