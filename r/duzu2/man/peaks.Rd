\name{peaks}
\alias{peaks}
\title{The peak table of a trace}
\description{
Finds and integrates the peaks of trace \code{id} (or of a data frame of times and values, such
as \code{\link{signal}} gives) and returns the peak table with the system-suitability figures,
as \command{duzu2 peaks ACQ ID --format json} gives it. The steps, the parameters and every
formula (USP <621>, Ph. Eur. 2.2.46) are in the project's \file{docs/peaks.md}.
}
\usage{
peaks(acq, id, ...)
}
\arguments{
  \item{acq}{an open acquisition from \code{\link{read_acquisition}}.}
  \item{id}{the trace id, a whole number from 0 up, as \code{\link{traces}} lists them; or a
    data frame with the columns \code{time_s} (seconds, increasing) and \code{value}.}
  \item{...}{the peak parameters, by name, as the command's options; a parameter not given is
    estimated or chosen as the command does without its option:
    \describe{
      \item{\code{peak_width}}{expected width at half height, s (\option{--peak-width}).}
      \item{\code{threshold}}{slope threshold in standard deviations of the slope's noise;
        3 (\option{--threshold}).}
      \item{\code{noise}}{standard deviation of the baseline noise, in the trace's unit
        (\option{--noise}).}
      \item{\code{min_height}}{smallest height kept, in the trace's unit; 10 noise deviations
        (\option{--min-height}).}
      \item{\code{min_area}}{smallest area kept, the trace's unit times s; 0
        (\option{--min-area}).}
      \item{\code{windows}}{the time windows whose peaks are kept: one \code{c(from_s, to_s)},
        a list of them, or a matrix of two columns (\option{--window}).}
      \item{\code{negative}}{\code{TRUE} to find peaks below the baseline too
        (\option{--negative}).}
      \item{\code{skim_ratio}}{a rider lower than this fraction of the peak it sits on is
        tangent-skimmed; 0.1 (\option{--skim-ratio}).}
      \item{\code{deconvolve}}{\code{FALSE} not to fit clusters of unresolved peaks
        (\option{--no-deconvolution}).}
      \item{\code{dead_time}}{dead time t0, s, for the capacity factor (\option{--dead-time}).}
      \item{\code{noise_window}}{\code{c(from_s, to_s)} where the peak-to-peak noise of S/N is
        measured (\option{--noise-window}).}
    }}
}
\value{
A data frame with a row per peak in time order and the columns of Python's
\code{Acquisition.peaks}: \code{peak} (1, 2, ...), \code{retention_s}, \code{start_s},
\code{end_s}, \code{area} (the trace's unit times s), \code{area_percent}, \code{height} (the
trace's unit), \code{width_half_s}, \code{width_5_s}, \code{width_base_s}, \code{tailing}
(USP, at 5 \%), \code{asymmetry} (at 10 \%), \code{plates_half}, \code{plates_tangent},
\code{resolution} (to the previous peak), \code{signal_to_noise}, \code{capacity_factor},
\code{fit_retention_s}, \code{fit_area}, \code{fit_sigma_s}, \code{fit_tau_s},
\code{fit_residual} (of a deconvolved peak) and \code{baseline} (how the peak was integrated:
\code{"BB"}, \code{"BV"}, \code{"VV"}, \code{"T"}, ...). A figure that does not apply is
\code{NA}. Times are seconds on the trace's own clock, its offset not added. Attributes:
\code{noise}, \code{peak_to_peak_noise}, \code{noise_window_s} (from, to), \code{peak_width_s}
and \code{smoothing_points}, the ones the table was found with.
}
\section{Errors}{
A parameter out of its range, a trace with a NaN or an infinity or with times that do not
increase given as a data frame, is a \code{duzu2_invalid_argument_error}; such a trace read from
the acquisition a \code{duzu2_data_error}; an id the acquisition does not declare a
\code{duzu2_index_out_of_range_error}. A trace of fewer than 5 points or a constant one gives
an empty table.
}
\examples{
dir <- write_demo(file.path(tempdir(), "demo-peaks"), force = TRUE)
acq <- read_acquisition(dir)
table <- peaks(acq, 0)
table[, c("peak", "retention_s", "area", "area_percent", "tailing", "plates_half")]
peaks(acq, 0, dead_time = 30, windows = c(100, 400))$capacity_factor
close(acq)
}
