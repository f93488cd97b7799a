# Failures: each kind reaches R as its own condition class with the library's full message, the
# same kind and message the duzu2 command prints for the same input.

# The command's kind, by the condition class the package gives it.
class_of_kind <- c(
  "invalid argument" = "duzu2_invalid_argument_error",
  "not supported" = "duzu2_not_supported_error",
  "invalid operation" = "duzu2_invalid_operation_error",
  "index out of range" = "duzu2_index_out_of_range_error",
  "argument out of range" = "duzu2_argument_out_of_range_error",
  "component error" = "duzu2_component_error",
  "file system error" = "duzu2_file_system_error",
  "XML error" = "duzu2_xml_error",
  "data error" = "duzu2_data_error"
)

# The condition `expr` signals (failing the test when it signals none).
caught <- function(expr) {
  e <- tryCatch({
    expr
    NULL
  }, duzu2_error = function(e) e)
  if (is.null(e)) {
    stop("no duzu2_error was signalled")
  }
  e
}

# A condition worded as the command words its error line: a component error by the component's
# own description (its status goes to --debug and JSON).
as_command_line <- function(e) {
  text <- if (inherits(e, "duzu2_component_error") && !is.na(e$description)) {
    e$description
  } else {
    conditionMessage(e)
  }
  list(kind = e$kind, message = text)
}

expect_fails_as_command <- function(e, ..., label = "") {
  want <- cli_error(...)
  got <- as_command_line(e)
  cls <- class_of_kind[[want$kind]]
  if (inherits(e, "duzu2_not_found_error")) {
    # A path that names no acquisition is the command's invalid argument; the library tells
    # it apart as a kind of its own.
    expect_identical(want$kind, "invalid argument", label = label)
    got$kind <- want$kind
    cls <- "duzu2_not_found_error"
  }
  expect_identical(got, want, label = label)
  expect_s3_class(e, c(cls, "duzu2_error", "error", "condition"), exact = TRUE)
}

test_that("paths that name no acquisition fail as the command fails", {
  empty <- tempfile("duzu2-empty")
  dir.create(empty)
  two <- demo_copy()
  file.copy(file.path(two, "demo.unt"), file.path(two, "other.unt"))
  cases <- list(
    "a file that does not exist" = file.path(tempdir(), "no-such-run", "run.unt"),
    "a directory without a .unt file" = empty,
    "a directory with two .unt files" = two,
    "the spectra file" = file.path(demo_dir(), "demo.u2"),
    "the sample file" = file.path(demo_dir(), "demo.kws"),
    "the sample information" = file.path(demo_dir(), "sampleinfo.xml")
  )
  for (name in names(cases)) {
    e <- caught(read_acquisition(cases[[name]]))
    expect_fails_as_command(e, "traces", cases[[name]], label = name)
  }
})

test_that("a trace id past the table is an index error with the command's message", {
  acq <- read_acquisition(demo_dir())
  on.exit(close(acq))
  e <- caught(trace(acq, 99))
  expect_fails_as_command(e, "trace", demo_dir(), "99")
  expect_match(conditionMessage(e), "index is 99, number of traces is 13", fixed = TRUE)
})

test_that("a damaged block is a component error with its description and status", {
  dir <- demo_copy()
  flip_byte(file.path(dir, "demo.unt"), 40000)
  e <- caught(read_acquisition(dir))
  expect_s3_class(e, "duzu2_component_error")
  expect_match(e$description, "demo.unt: trace block 5: checksum mismatch in bytes", fixed = TRUE)
  expect_true(is.numeric(e$status) && e$status >= 2^31)
  expect_match(e$status_hex, "^0x8[0-9a-f]{7}$")
  # The full message holds what the command's line and its --debug line say.
  expect_match(conditionMessage(e), e$description, fixed = TRUE)
  expect_fails_as_command(e, "traces", dir)
})

test_that("requests on a closed acquisition are refused, and closing twice does nothing", {
  acq <- read_acquisition(demo_dir())
  close(acq)
  close(acq)
  expect_false(is_open(acq))
  calls <- list(traces = function() traces(acq), trace = function() trace(acq, 0),
                spectra = function() spectra(acq), method = function() method(acq),
                sample_info = function() sample_info(acq),
                export = function() export_acquisition(acq, tempfile()))
  for (name in names(calls)) {
    e <- caught(calls[[name]]())
    expect_s3_class(e, "duzu2_invalid_operation_error")
    expect_match(conditionMessage(e), "is closed", fixed = TRUE, label = name)
  }
})

test_that("arguments of the wrong form are refused before the library is asked", {
  acq <- read_acquisition(demo_dir())
  on.exit(close(acq))
  for (id in list(-1, 1.5, NA, "0", c(0, 1), 2^31)) {
    expect_s3_class(caught(trace(acq, id)), "duzu2_invalid_argument_error")
  }
  expect_s3_class(caught(trace(acq, 0, minutes = NA)), "duzu2_invalid_argument_error")
  expect_s3_class(caught(read_acquisition(c("a", "b"))), "duzu2_invalid_argument_error")
  expect_s3_class(caught(traces(list())), "duzu2_invalid_argument_error")
})

# Hostile files, made from the demo: each either reads or fails at some stage exactly as the
# command fails at the same stage.
garbage <- function(path) {
  set.seed(7)
  writeBin(as.raw(sample.int(256L, file.size(path), replace = TRUE) - 1L), path)
}
kws <- function(text) function(dir) writeLines(text, file.path(dir, "demo.kws"))

hostile <- list(
  "empty trace file" = function(d) truncate_file(file.path(d, "demo.unt"), 0),
  "trace file cut in the header" = function(d) truncate_file(file.path(d, "demo.unt"), 20),
  "trace file cut in half" = function(d) truncate_file(file.path(d, "demo.unt"), 30000),
  "trace file missing its last byte" = function(d) {
    p <- file.path(d, "demo.unt")
    truncate_file(p, file.size(p) - 1)
  },
  "trace file header byte changed" = function(d) flip_byte(file.path(d, "demo.unt"), 40),
  "trace block checksum mismatch" = function(d) flip_byte(file.path(d, "demo.unt"), 40000),
  "trace file of random bytes" = function(d) garbage(file.path(d, "demo.unt")),
  "spectra file cut in half" = function(d) truncate_file(file.path(d, "demo.u2"), 250000),
  "spectra file cut in the header" = function(d) truncate_file(file.path(d, "demo.u2"), 10),
  "spectra file checksum mismatch" = function(d) flip_byte(file.path(d, "demo.u2"), 300000),
  "spectra file of random bytes" = function(d) garbage(file.path(d, "demo.u2")),
  "sample file with a document type" = kws("<!DOCTYPE Sample><Sample/>"),
  "sample file value that is no number" = kws(paste0(
    '<Sample><SystemTimeInfo><Offset_LC2 Value="ten"/><Offset_MS Value="1"/>',
    "</SystemTimeInfo></Sample>")),
  "sample file truncated in a tag" = kws("<Sample><SystemTimeInfo><Offset_LC2 Val"),
  "sample information not UTF-8" = function(d) {
    writeBin(c(charToRaw('<?xml version="1.0" encoding="utf-8"?><SampleInfo><V>'),
               as.raw(c(0xff, 0xfe)), charToRaw("</V></SampleInfo>")),
             file.path(d, "sampleinfo.xml"))
  }
)

# Reads everything, stage by stage; returns the stage that failed ("" when none), having
# compared the failure with the command doing the same.
walk <- function(dir, label) {
  stage <- "open"
  command <- c("traces", dir)
  read_all <- function() {
    acq <- read_acquisition(dir)
    on.exit(close(acq))
    for (id in traces(acq)$id) {
      stage <<- sprintf("trace %d", id)
      command <<- c("trace", dir, id)
      sum(trace(acq, id)$value, na.rm = TRUE)
    }
    stage <<- "spectra"
    command <<- c("spectra", dir)
    m <- spectra(acq)
    if (!is.null(m)) sum(m, na.rm = TRUE)
    stage <<- "sample information"
    command <<- c("sampleinfo", dir)
    sample_info(acq)
    NULL
  }
  e <- tryCatch(read_all(), duzu2_error = function(e) e)
  if (is.null(e)) {
    return("")
  }
  do.call(expect_fails_as_command, c(list(e), as.list(command), label = paste(label, stage)))
  stage
}

test_that("hostile files fail as the command fails", {
  for (name in names(hostile)) {
    dir <- demo_copy()
    hostile[[name]](dir)
    stage <- walk(dir, name)
    if (startsWith(name, "trace") || startsWith(name, "sample file")) {
      expect_identical(stage, "open", label = name)
    }
    if (startsWith(name, "spectra file")) {
      expect_true(stage %in% c("open", "spectra"), label = name)
    }
    if (name == "spectra file checksum mismatch") {
      expect_identical(stage, "spectra", label = name)
    }
  }
})
