# The example of the README's "Using it from R", run as it stands on the demo acquisition (the
# README's build/demo and its export directory replaced by temporary ones). Needs the source
# tree: DUZU2_SOURCE_DIR, which the build's check sets.

readme_example <- function(path) {
  lines <- readLines(path, encoding = "UTF-8", warn = FALSE)
  start <- match("## Using it from R", lines)
  if (is.na(start)) stop("the README has no \"## Using it from R\" section")
  lines <- lines[-seq_len(start)]
  open <- match("```r", lines)
  close <- open + match("```", lines[-seq_len(open)])
  lines[(open + 1L):(close - 1L)]
}

test_that("the README's R example runs and shows what it says", {
  source_dir <- Sys.getenv("DUZU2_SOURCE_DIR")
  skip_if(!nzchar(source_dir), "DUZU2_SOURCE_DIR names no source tree")
  code <- readme_example(file.path(source_dir, "README.md"))
  out <- tempfile("duzu2-readme-export")
  code <- gsub('"build/demo"', deparse(demo_dir()), code, fixed = TRUE)
  code <- gsub('"demo-r"', deparse(out), code, fixed = TRUE)
  env <- new.env()
  eval(parse(text = code, encoding = "UTF-8"), envir = env)
  expect_identical(nrow(env$decl), 13L)
  expect_identical(attr(env$uv, "unit"), "mAU")
  expect_identical(names(env$ms), c("time_min", "value"))
  expect_identical(length(env$at254), 600L)
  expect_identical(env$sample, "DuzU2 demo mix")
  expect_identical(nrow(env$table), 5L)
  expect_false(anyNA(env$table$capacity_factor))
  expect_identical(names(env$dad), c("time_s", "value"))
  expect_true(file.exists(file.path(out, "manifest.json")))
  expect_true(file.exists(file.path(out, "trace-00-uv-254nm.peaks.csv")))
  expect_identical(env$why, "duzu2_invalid_operation_error")
})
