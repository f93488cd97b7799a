\name{write_demo}
\alias{write_demo}
\title{Write the demo acquisition}
\description{
Writes the bundled demo acquisition into \code{dir} with \command{duzu2 demo DIR}: a 10-minute
run with UV, DAD, MS and analog traces, pump pressures, flow and solvent composition, DAD
spectra from 190 to 600 nm and the sample information. The same call always writes the same
bytes; nothing is downloaded.
}
\usage{
write_demo(dir, force = FALSE, cli = NULL)
}
\arguments{
  \item{dir}{the directory to write \file{demo.unt}, \file{demo.u2}, \file{demo.kws} and
    \file{sampleinfo.xml} into, created when missing.}
  \item{force}{\code{TRUE} to replace the files of an earlier demo in \code{dir}.}
  \item{cli}{the \command{duzu2} command to run. By default the environment variable
    \env{DUZU2_CLI}, then the command installed beside the C library the package was built
    against, then \command{duzu2} on the \env{PATH}.}
}
\value{
The directory, as an absolute path, invisibly.
}
\examples{
dir <- write_demo(file.path(tempdir(), "demo-write"), force = TRUE)
list.files(dir)
}
