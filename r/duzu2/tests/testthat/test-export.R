# export_acquisition() writes what `duzu2 export` writes, byte for byte, with every option the
# command has; and refuses what the command refuses, with the command's message.

test_that("every format and option writes the command's files", {
  acq <- read_acquisition(demo_dir())
  on.exit(close(acq))
  cases <- list(
    list(formats = "csv", args = character()),
    list(formats = c("csv", "json"), minutes = TRUE, apply_offsets = TRUE,
         args = c("--format", "csv,json", "--minutes", "--apply-offsets")),
    list(formats = "mzml", mzml_compression = "zlib", mzml_precision = 32,
         args = c("--format", "mzml", "--mzml-compression", "zlib", "--mzml-precision", "32")),
    list(formats = "andi", minutes = TRUE, args = c("--format", "andi", "--minutes"))
  )
  for (case in cases) {
    label <- paste(case$args, collapse = " ")
    got <- tempfile("duzu2-r-export")
    want <- tempfile("duzu2-cli-export")
    summary <- export_acquisition(acq, got, case$formats,
                                  minutes = isTRUE(case$minutes),
                                  apply_offsets = isTRUE(case$apply_offsets),
                                  mzml_compression = case$mzml_compression,
                                  mzml_precision = case$mzml_precision)
    r <- do.call(run_cli, as.list(c("export", demo_dir(), "-o", want, case$args)))
    expect_identical(r$status, 0L, label = label)
    same_files(got, want, label)
    expect_identical(summary$traces, 13)
    expect_true(summary$sample_info)
    expect_false(summary$partial)
  }
})

test_that("a directory that is not empty needs force, which keeps the other files", {
  acq <- read_acquisition(demo_dir())
  on.exit(close(acq))
  out <- tempfile("duzu2-r-export")
  dir.create(out)
  writeLines("keep", file.path(out, "notes.txt"))
  e <- tryCatch(export_acquisition(acq, out), duzu2_error = function(e) e)
  expect_s3_class(e, "duzu2_export_refused_error")
  want <- cli_error("export", demo_dir(), "-o", out)
  # The command words it as a usage error and points to its help after the library's message.
  expect_identical(want$kind, "usage error")
  expect_identical(paste(conditionMessage(e), "(see 'duzu2 export --help')"), want$message)
  expect_identical(list.files(out), "notes.txt")
  export_acquisition(acq, out, force = TRUE)
  expect_true(all(c("notes.txt", "manifest.json") %in% list.files(out)))
})

test_that("requests no export can do are refused before anything is written", {
  acq <- read_acquisition(demo_dir())
  on.exit(close(acq))
  out <- tempfile("duzu2-r-export")
  e <- tryCatch(export_acquisition(acq, out, "csv", mzml_compression = "zlib"),
                duzu2_error = function(e) e)
  expect_s3_class(e, "duzu2_invalid_argument_error")
  want <- cli_error("export", demo_dir(), "-o", out, "--mzml-compression", "zlib")
  expect_identical(paste(conditionMessage(e), "(see 'duzu2 export --help')"), want$message)
  expect_false(file.exists(out))
  # The command's parser refuses an unknown format before the export is asked.
  e <- tryCatch(export_acquisition(acq, out, c("csv", "xlsx")), duzu2_error = function(e) e)
  expect_s3_class(e, "duzu2_invalid_argument_error")
  expect_match(conditionMessage(e), '"xlsx"', fixed = TRUE)
  expect_false(file.exists(out))
})

test_that("salvage rescues what a damaged acquisition holds, as the command rescues it", {
  dir <- demo_copy()
  flip_byte(file.path(dir, "demo.u2"), 300000)
  acq <- read_acquisition(dir)
  on.exit(close(acq))
  got <- tempfile("duzu2-r-export")
  e <- tryCatch(export_acquisition(acq, got), duzu2_error = function(e) e)
  expect_s3_class(e, "duzu2_component_error")
  expect_false(file.exists(file.path(got, "manifest.json")))
  summary <- export_acquisition(acq, got, c("csv", "json"), salvage = TRUE, force = TRUE)
  want <- tempfile("duzu2-cli-export")
  r <- run_cli("export", dir, "-o", want, "--format", "csv,json", "--salvage")
  expect_identical(r$status, 1L)
  same_files(got, want, "--salvage")
  expect_true(summary$partial)
  expect_gt(summary$lost, 0)
  expect_identical(summary$traces, 13)
})
