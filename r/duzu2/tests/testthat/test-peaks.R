# The peak tables and the DAD band signal against what `duzu2 peaks --format json` and `duzu2
# signal --format json` print for the same trace and options, every figure exactly; and the
# export's --peaks and --wavelength against the command's files.

# The command's figure `name` of every peak, NA where it wrote null or left the member out.
json_column <- function(peaks, name) {
  vapply(peaks, function(p) if (is.null(p[[name]])) NA_real_ else as.numeric(p[[name]]),
         numeric(1))
}

expect_command_table <- function(got, want, label) {
  expect_identical(names(got), c("peak", duzu2:::.peak_figures, "baseline"), label = label)
  expect_identical(nrow(got), length(want$peaks), label = label)
  expect_identical(got$peak, vapply(want$peaks, function(p) as.integer(p$peak), integer(1)),
                   label = label)
  for (name in duzu2:::.peak_figures) {
    expect_identical(got[[name]], json_column(want$peaks, name),
                     label = paste(label, name))
  }
  expect_identical(got$baseline, vapply(want$peaks, function(p) p$baseline, character(1)),
                   label = label)
  expect_identical(attr(got, "noise"), as.numeric(want$noise), label = label)
  expect_identical(attr(got, "peak_to_peak_noise"), as.numeric(want$peak_to_peak_noise),
                   label = label)
  expect_identical(attr(got, "noise_window_s"),
                   as.numeric(c(want$noise_window_from_s, want$noise_window_to_s)),
                   label = label)
  expect_identical(attr(got, "peak_width_s"), as.numeric(want$peak_width_s), label = label)
  expect_identical(attr(got, "smoothing_points"), as.integer(want$smoothing_points),
                   label = label)
}

test_that("the peak table of every trace, and with every parameter, is the command's", {
  acq <- read_acquisition(demo_dir())
  on.exit(close(acq))
  for (id in traces(acq)$id) {
    want <- cli_json("peaks", demo_dir(), id, "--format", "json")$traces[[1]]
    expect_command_table(peaks(acq, id), want, paste("trace", id))
  }
  # Every parameter, given as R names them and as the command spells them.
  cases <- list(
    list(r = list(dead_time = 30, threshold = 5, windows = list(c(50, 400), c(450, 600)),
                  negative = TRUE, deconvolve = FALSE, noise_window = c(500, 600),
                  min_area = 1, skim_ratio = 0.2, peak_width = 6, min_height = 2,
                  noise = 0.05),
         cli = c("--dead-time", "30", "--threshold", "5", "--window", "50,400", "--window",
                 "450,600", "--negative", "--no-deconvolution", "--noise-window", "500,600",
                 "--min-area", "1", "--skim-ratio", "0.2", "--peak-width", "6",
                 "--min-height", "2", "--noise", "0.05")),
    list(r = list(windows = matrix(c(100, 300, 200, 400), ncol = 2), dead_time = 20),
         cli = c("--window", "100,200", "--window", "300,400", "--dead-time", "20")),
    list(r = list(windows = c(0, 200)), cli = c("--window", "0,200"))
  )
  for (case in cases) {
    label <- paste(case$cli, collapse = " ")
    want <- do.call(cli_json, as.list(c("peaks", demo_dir(), "1", case$cli, "--format",
                                        "json")))$traces[[1]]
    got <- do.call(peaks, c(list(acq, 1), case$r))
    expect_true(nrow(got) > 0L, label = label)
    expect_command_table(got, want, label)
  }
})

test_that("the band signal, and its peaks, are the command's", {
  acq <- read_acquisition(demo_dir())
  on.exit(close(acq))
  cases <- list(
    list(r = list(254), cli = c("--wavelength", "254")),
    list(r = list(280, bandwidth = 8, reference = 360, reference_bandwidth = 50),
         cli = c("--wavelength", "280", "--bandwidth", "8", "--reference", "360",
                 "--reference-bandwidth", "50")),
    list(r = list(300, bandwidth = 0), cli = c("--wavelength", "300", "--bandwidth", "0"))
  )
  for (case in cases) {
    label <- paste(case$cli, collapse = " ")
    want <- do.call(cli_json, as.list(c("signal", demo_dir(), case$cli, "--format", "json")))
    got <- do.call(signal, c(list(acq), case$r))
    expect_identical(names(got), c("time_s", "value"), label = label)
    expect_identical(got$time_s, as.numeric(want$times_s), label = label)
    expect_identical(got$value, as.numeric(want$values), label = label)
    expect_identical(attr(got, "unit"), want$unit, label = label)
    expect_identical(attr(got, "wavelength_nm"), as.numeric(want$wavelength_nm), label = label)
    expect_identical(attr(got, "reference_nm"),
                     if (is.null(want$reference_nm)) NULL else as.numeric(want$reference_nm),
                     label = label)
    table <- do.call(cli_json, as.list(c("peaks", demo_dir(), case$cli, "--format", "json")))
    expect_command_table(peaks(acq, got), table$traces[[1]], paste("peaks of", label))
  }
})

test_that("the export's peak tables and band signal are the command's files", {
  acq <- read_acquisition(demo_dir())
  on.exit(close(acq))
  cases <- list(
    list(r = list(formats = c("csv", "json", "andi", "mzml"), peaks = TRUE, wavelength = 254),
         cli = c("--format", "csv,json,andi,mzml", "--peaks", "--wavelength", "254")),
    list(r = list(formats = c("csv", "json"), minutes = TRUE,
                  peaks = list(dead_time = 30, windows = list(c(60, 420))),
                  wavelength = 280, bandwidth = 8, reference = 360, reference_bandwidth = 50),
         cli = c("--format", "csv,json", "--minutes", "--peaks", "--dead-time", "0.5",
                 "--window", "1,7", "--wavelength", "280", "--bandwidth", "8", "--reference",
                 "360", "--reference-bandwidth", "50"))
  )
  for (case in cases) {
    label <- paste(case$cli, collapse = " ")
    got <- tempfile("duzu2-r-export")
    want <- tempfile("duzu2-cli-export")
    do.call(export_acquisition, c(list(acq, got), case$r))
    r <- do.call(run_cli, as.list(c("export", demo_dir(), "-o", want, case$cli)))
    expect_identical(r$status, 0L, label = label)
    expect_true(any(grepl("\\.peaks\\.csv$", list.files(want))), label = label)
    same_files(got, want, label)
  }
})

test_that("bad parameters, bands and traces fail as the command fails", {
  acq <- read_acquisition(demo_dir())
  on.exit(close(acq))
  cases <- list(
    list(call = quote(peaks(acq, 0, threshold = 0)), cli = c("peaks", "0", "--threshold", "0")),
    list(call = quote(peaks(acq, 0, skim_ratio = 2)), cli = c("peaks", "0", "--skim-ratio", "2")),
    list(call = quote(peaks(acq, 0, windows = list(c(400, 50)))),
         cli = NULL, message = "a time window must run from a finite time to a later one"),
    list(call = quote(signal(acq, 1000)), cli = c("signal", "--wavelength", "1000")),
    list(call = quote(signal(acq, 254, reference = 1000)),
         cli = c("signal", "--wavelength", "254", "--reference", "1000")),
    list(call = quote(export_acquisition(acq, tempfile(), wavelength = 1000)),
         cli = c("export", "-o", tempfile(), "--wavelength", "1000"))
  )
  for (case in cases) {
    label <- deparse(case$call)
    e <- tryCatch(eval(case$call), duzu2_invalid_argument_error = function(e) e)
    expect_s3_class(e, "duzu2_invalid_argument_error")
    if (!is.null(case$cli)) {
      # The command adds where its usage is explained to a usage error.
      want <- do.call(cli_error, as.list(c(case$cli[1], demo_dir(), case$cli[-1])))
      expect_identical(conditionMessage(e),
                       sub(" \\(see 'duzu2 [a-z]+ --help'\\)$", "", want$message),
                       label = label)
    } else {
      expect_match(conditionMessage(e), case$message, fixed = TRUE, label = label)
    }
  }
  expect_match(tryCatch(signal(acq, 1000), error = conditionMessage),
               "reaches outside the wavelength axis, 190 to 600 nm", fixed = TRUE)
  expect_error(peaks(acq, 13), class = "duzu2_index_out_of_range_error")
  expect_error(peaks(acq, -1), class = "duzu2_invalid_argument_error")
  expect_error(peaks(acq, 0, bogus = 1), "unknown peak parameter \"bogus\"",
               class = "duzu2_invalid_argument_error")
  expect_error(peaks(acq, 0, 5), "must be named", class = "duzu2_invalid_argument_error")
  expect_error(peaks(acq, 0, dead_time = "30"), "dead_time must be one number",
               class = "duzu2_invalid_argument_error")
  expect_error(export_acquisition(acq, tempfile(), peaks = "yes"), "peaks must be TRUE",
               class = "duzu2_invalid_argument_error")
})

test_that("hostile traces give a clear error or an empty table", {
  acq <- read_acquisition(demo_dir())
  on.exit(close(acq))
  frame <- function(t, v) data.frame(time_s = t, value = v)
  empty <- peaks(acq, frame(double(0), double(0)))
  expect_identical(nrow(empty), 0L)
  expect_identical(names(empty), c("peak", duzu2:::.peak_figures, "baseline"))
  expect_identical(nrow(peaks(acq, frame(1, 5))), 0L)
  expect_identical(nrow(peaks(acq, frame(0:9, rep(7, 10)))), 0L)
  cases <- list(
    list(frame(0:5, c(0, 1, NA, 1, 0, 0)), "point 2 of the trace is not a finite number"),
    list(frame(0:5, c(0, 1, 2, Inf, 0, 0)), "point 3 of the trace is not a finite number"),
    list(frame(c(0, 1, 2, 2, 4, 5), c(0, 1, 2, 1, 0, 0)),
         "the times of the trace do not increase at point 3")
  )
  for (case in cases) {
    expect_error(peaks(acq, case[[1]]), case[[2]], fixed = TRUE,
                 class = "duzu2_invalid_argument_error")
  }
  expect_error(peaks(acq, data.frame(time_min = 1, value = 2)), "time_s and value",
               class = "duzu2_invalid_argument_error")
  bare <- tempfile("duzu2-bare")
  dir.create(bare)
  file.copy(file.path(demo_dir(), "demo.unt"), bare)
  acq2 <- read_acquisition(bare)
  on.exit(close(acq2), add = TRUE)
  expect_error(signal(acq2, 254), "has no spectra", class = "duzu2_invalid_argument_error")
})
