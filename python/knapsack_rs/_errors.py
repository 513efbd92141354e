"""The module's exceptions, and the English messages it raises for the
library's failures.

The library hands over the facts of a failure (the file, the line, the
field, the token, the numbers); the programs print a French line of them,
and this is where the module's English one is made. File-system failures
become the OSError that Python's own open() would raise, with the path.
"""

from __future__ import annotations

import errno as _errno
import os

__all__ = ["InstanceError", "DataSetError", "PartError"]


class InstanceError(ValueError):
    """A file that does not hold a readable instance.

    A subclass of ``ValueError``. The message names the file, the line, the
    field and the token that failed; the same facts are attributes.

    Attributes
    ----------
    file : str
        The file as it was given.
    line : int or None
        The line of the failure, counted from 1; None when the file as a
        whole is at fault (it ends early, it holds no such block).
    field : str or None
        What the reader expected: ``"item_count"``, ``"profit"``,
        ``"weight"``, ``"capacity"``, and for the converter's layouts also
        ``"id"``, ``"choice"``, ``"optimum"``, ``"time"``, ``"separator"``.
    item : int or None
        The item of that field, numbered from 0 like the bits of a solution.
    token : str or None
        The text that failed, its first 24 bytes (``token_cut`` says whether
        more followed).
    kind : str
        What failed: ``"not_integer"``, ``"out_of_range"``,
        ``"end_of_file"``, ``"extra_text"``, ``"missing_field"``,
        ``"line_too_long"``, ``"key_expected"``, ``"early_separator"``,
        ``"separator_expected"``, ``"not_decimal"``, ``"wrong_id"``,
        ``"no_instance"``, ``"no_instance_named"``.
    """

    def __init__(self, message, *, file=None, line=None, field=None, item=None, token=None,
                 token_cut=False, kind=None):
        super().__init__(message)
        self.file = file
        self.line = line
        self.field = field
        self.item = item
        self.token = token
        self.token_cut = token_cut
        self.kind = kind

    def __reduce__(self):
        return (_instance_error, (self.args, self.__dict__))


def _instance_error(args, state):
    error = InstanceError(*args)
    error.__dict__.update(state)
    return error


class DataSetError(ValueError):
    """An IOHprofiler data set that cannot take the run.

    A subclass of ``ValueError``, raised before anything is written: another
    number of items, budget or algorithm, another name for the same function
    id, another instance under the instance id, a run already recorded, or
    files not of the format; by ``merge``, data sets that do not fit
    together. A folder or file that cannot be written raises
    the ``OSError`` of the file system instead (``PermissionError``, ...).

    Attributes
    ----------
    file : str or None
        The file or folder at fault.
    kind : str or None
        What the data set refused, a short name such as ``"other_budget"``.
    """

    def __init__(self, message, *, file=None, kind=None):
        super().__init__(message)
        self.file = file
        self.kind = kind

    def __reduce__(self):
        return (_data_set_error, (self.args, self.__dict__))


def _data_set_error(args, state):
    error = DataSetError(*args)
    error.__dict__.update(state)
    return error


class PartError(ValueError):
    """A part of a split run that cannot be read or joined.

    A subclass of ``ValueError``: a file cut short, edited or not a part
    file (the message names the file and the line); parts of another run
    than the one asked for (another instance, ``evaluations`` or ``seed``,
    another number of parts than the others), a part given twice or parts
    missing (the message names the part by its place in ``parts``); or,
    where :func:`engine_available` is False, a part asked for at all. A file
    that cannot be read raises the ``OSError`` of the file system instead.

    Attributes
    ----------
    kind : str
        What failed, a short name such as ``"incomplete"``, ``"other_seed"``
        or ``"missing"``.
    file : str or None
        The part's file, when it came from one.
    line : int or None
        The line at fault, counted from 1 (for a file cut short, the first
        line missing); None when no line is.
    index : int or None
        For a part the join refuses, its place in ``parts``, from 0.
    """

    def __init__(self, message, *, kind=None, file=None, line=None, index=None):
        super().__init__(message)
        self.kind = kind
        self.file = file
        self.line = line
        self.index = index

    def __reduce__(self):
        return (_part_error, (self.args, self.__dict__))


def _part_error(args, state):
    error = PartError(*args)
    error.__dict__.update(state)
    return error


# The exceptions are the package's own names.
InstanceError.__module__ = DataSetError.__module__ = PartError.__module__ = "knapsack_rs"


def _text(raw):
    """Bytes from the library as text: a file name as os.fsdecode gives it."""
    return os.fsdecode(raw)


def _shown(text, cut=False):
    """A token quoted for a one-line message, '…' marking a cut one."""
    return repr(text + "…" if cut else text)


_FIELDS = {
    "name": "the instance name",
    "item_count": "the item count",
    "capacity": "the capacity",
    "optimum": "the optimal value z",
    "time": "the time",
    "id": "the number of item {item}",
    "profit": "the profit of item {item}",
    "weight": "the weight of item {item}",
    "choice": "the choice x of item {item}",
    "separator": "the '-----' line",
}

# What each failure says, from the facts (field, token, min, max, declared,
# found, key, item, limit); the file and line come first.
_READ_REASONS = {
    "end_of_file": "the file ends before {field}{announced}",
    "not_integer": "{field} is not a decimal integer: {token}",
    "out_of_range": "{field} is out of range ({min} .. {max}): {token}",
    "line_too_long": "line longer than {max} bytes",
    "missing_field": "{field} is missing",
    "extra_text": "extra text after {field}: {token}",
    "key_expected": "{key!r} expected at the start of the line of {field}: {token}",
    "early_separator": "'-----' before the end of the items: the block announces {declared}, "
                       "it has {found}",
    "separator_expected": "a '-----' line expected after the last item announced: {token}",
    "not_decimal": "{field} is not a decimal number: {token}",
    "wrong_id": "{field} should be {next_id} (items are numbered from 1 in order): {token}",
    "no_instance": "no instance in the file",
}


def failure(what, facts):
    """The exception for a failure of the library: the OSError that Python's
    own open() would raise when the file system failed (``what`` is
    ``"input_unreadable"`` or ``"output_unwritable"``), the package's own
    exception made of the facts otherwise."""
    if what in ("input_unreadable", "output_unwritable"):
        number = facts["errno"] or _errno.EIO
        path = facts["path"]
        if facts.get("standard_input"):
            path = "(standard input)"
        elif path is not None:
            path = _text(path)
        return OSError(number, os.strerror(number), path)
    return _MAKERS[what](facts)


def read_failure(facts):
    """The InstanceError for what a file holds."""
    kind = facts["kind"]
    file = "(standard input)" if facts["standard_input"] else _text(facts["file"])
    item_field = facts["item_field"]
    field = _FIELDS[facts["field"]].format(item=facts["item"])
    token = _text(facts["token"])
    if kind == "no_instance_named":
        first, last = _text(facts["first"]), _text(facts["last"])
        has = (f"has only one, {first!r}" if facts["found"] == 1
               else f"has {facts['found']}, from {first!r} to {last!r}")
        reason = f"no instance named {_text(facts['key'])!r} (the file {has})"
    else:
        announced = (f" (the file announces {facts['declared']} items)"
                     if item_field else "")
        reason = _READ_REASONS[kind].format(
            field=field, announced=announced, token=_shown(token, facts["token_cut"]),
            min=facts["min"], max=facts["max"], declared=facts["declared"],
            found=facts["found"], key=_text(facts["key"]), next_id=facts["item"] + 1,
        )
    # A field and token only where the failure is about them.
    about_field = kind not in ("line_too_long", "early_separator", "no_instance",
                               "no_instance_named")
    about_token = kind in ("not_integer", "out_of_range", "extra_text", "key_expected",
                           "separator_expected", "not_decimal", "wrong_id")
    line = facts["line"] or None
    where = f"{file}:{line}" if line else file
    return InstanceError(
        f"{where}: {reason}",
        file=file, line=line,
        field=facts["field"] if about_field else None,
        item=facts["item"] if about_field and item_field else None,
        token=token if about_token else None,
        token_cut=bool(facts["token_cut"]) if about_token else False,
        kind=kind,
    )


def generator_failure(facts):
    """The ValueError for arguments the generator cannot take."""
    if facts["kind"] == "range_too_large":
        return ValueError(
            f"r={facts['r']} is too large for the {facts['class_name']!r} kind: a value could "
            f"reach {facts['value']}, beyond {facts['limit']}"
        )
    return ValueError(
        f"the capacity would be {facts['value']} (that fraction of a total weight of "
        f"{facts['total_weight']}), beyond {facts['limit']}: lower n, r or fraction"
    )


# What another value of a header key means, and what lets the run be kept.
_OTHER_VALUES = {
    "DIM": ("another number of items", "one n per function: another function_id"),
    "algId": ("another algorithm", "one algorithm per folder"),
    "funcId": ("another function", None),
    "funcName": ("another function name", None),
    "suite": ("another suite", None),
    "maximization": ("another direction of optimisation", None),
    "dynamicAttribute": ("another attribute per run", None),
}

_DATA_SET_REASONS = {
    "incomplete": "an incomplete run ({count} of {expected} evaluations)",
    "not_meta_data": "not the three lines of meta-data expected (header, %, data file and runs)",
    "missing_data": "missing, for {count} runs listed in {other}",
    "not_data_file": "not a data file of this format",
    "block_count": "{count} blocks for {expected} runs listed in {other}",
    "block_bytes": "the blocks of the listed runs take {count} bytes, {other} expects "
                   "{expected} (the file was changed)",
    "unreadable_key": "{key} unreadable: {theirs!r}",
    "other_instance": "another instance under instance_id {count} (digest {theirs} in the file, "
                      "{ours} for this one): another instance_id or function_id",
    "third_line": "the third line does not start with {ours}",
    "unreadable_entry": "a run entry not of the format: {theirs!r}",
    "no_seeds": "its runs do not record their seeds (files of an earlier version), so a "
                "duplicate could not be seen: another folder or function_id",
    "other_budget": "another budget: {theirs} evaluations in the file, {expected} for this run "
                    "(one budget per folder, or another function_id)",
    "duplicate": "the run of instance_id {count} with seed {expected} is already there{zero}",
    "other_name": "function {count} is named {theirs!r} there, not {ours!r}: another "
                  "function_id or function_name",
    # A merge's.
    "two_info_files": "function {count} has two meta-data files there ({other})",
    "no_data_set": "no IOHprofiler data set (no IOHprofiler_f<id>_<name>.info file)",
    "not_of_format": "{key} = {theirs}, not {ours}: not a data set of knapsack-rs-trace in "
                     "this format",
    "other_attribute": "another attribute per run: {key} = {theirs}",
    "unreadable_header": "a header whose DIM, instanceDigests or dataBytes is unreadable",
    "entry_without_seed": "a run entry without its seed: {theirs!r}",
    "two_budgets": "two budgets: {ours} and {theirs}",
    "no_digest": "no digest for instance_id {count}",
    "listed_twice": "the run of instance_id {count} with seed {expected} is listed twice",
    "short_data": "incomplete: {count} bytes, {other} lists {expected}",
    "not_their_blocks": "the {count} bytes of the runs listed in {other} are not their "
                        "{expected} blocks",
    "run_elsewhere": "the run of instance_id {count} with seed {expected} is also in {other}, "
                     "with other data",
}

_DOES_NOT_FIT = {
    "funcName": "another function name",
    "algId": "another algorithm (one per folder)",
    "DIM": "another number of items",
    "budget": "another budget",
    "digest": "another instance under instance_id {count} (digest)",
}


def data_set_failure(facts):
    """The DataSetError for a run or a merge the data set refuses."""
    kind = facts["kind"]
    file = _text(facts["file"])
    theirs, ours = _text(facts["theirs"]), _text(facts["ours"])
    if kind == "other_value":
        what, remedy = _OTHER_VALUES.get(facts["key"], ("another value", None))
        reason = (f"{what}: {facts['key']} = {theirs} in the file, {ours} for this run"
                  + (f" ({remedy})" if remedy else ""))
    elif kind == "does_not_fit":
        what = _DOES_NOT_FIT[facts["key"]].format(count=facts["count"])
        reason = f"{what}: {theirs} here, {ours} in {_text(facts['other'])}"
    else:
        reason = _DATA_SET_REASONS[kind].format(
            count=facts["count"], expected=facts["expected"], key=facts["key"], theirs=theirs,
            ours=ours, other=_text(facts["other"]),
            zero=" (seed 0 is recorded as 1, the same run)" if facts["zero_seed"] else "",
        )
    outcome = "nothing is merged" if facts["merging"] else "nothing is appended to the data set"
    return DataSetError(f"{file}: {reason}; {outcome}", file=file, kind=kind)



# What a part file holds wrongly, from the facts (key, token, max, part,
# parts, evaluations, first, last, evaluation, expected, ours; s the plural
# of expected); the file and line come first.
_PART_FILE_REASONS = {
    "not_part_file": "not a part file of knapsack-rs-trace",
    "other_version": "a part file of version {token}; this module reads version {ours}",
    "key_expected": "{key!r} expected, not {token}",
    "not_number": "{key} must be a decimal integer from 0 to {max}, not {token}",
    "bad_digest": "the instance digest must be 16 hexadecimal digits",
    "no_evaluations": "evaluations must be at least 1",
    "zero_seed": "seed 0 is written as 1",
    "part_expected": "'part K/N' expected",
    "part_out_of_range": "part K/N needs 1 <= K <= N",
    "other_draws": "part {part}/{parts} of a run of {evaluations} evaluations must have "
                   "'draws {first} {last}'",
    "no_rows": "a part with draws must have rows",
    "not_row": "not a trace row (evaluation,fitness,profit,weight,feasible): {token}",
    "first_row": "the first row must be that of evaluation {evaluation}",
    "row_order": "the rows' evaluations and fitnesses must increase strictly, up to "
                 "evaluation {evaluation}",
    "best_digits": "best must be {expected} hexadecimal digit{s}",
    "best_beyond": "best holds an item beyond the n items",
    "after_end": "'end' must be the last line",
}

# Why the join refuses a part, from the facts (found, expected, theirs,
# ours, part, parts, evaluation, other); the part comes first.
_PART_JOIN_REASONS = {
    "other_instance": "a part of another instance (digest {theirs}, {found} items; this "
                      "instance has digest {ours}, {expected} items)",
    "other_budget": "a part of a run of {found} evaluations, not {expected}",
    "other_seed": "a part of the run with seed {found}, not seed {expected}",
    "row_not_scored": "its row of evaluation {evaluation} does not score so on this instance",
    "best_not_last_row": "the items of its best do not give the profit and weight of its last "
                         "row",
    "other_count": "part {part}/{parts} of a run split into {parts} parts, but {other} is of "
                   "one split into {expected}",
    "given_twice": "part {part}/{parts} is given twice (already as {other})",
}


def part_failure(facts):
    """The PartError for a part that cannot be read or joined."""
    kind = facts["kind"]
    file = _text(facts["name"]) or None
    if kind == "needs_glibc":
        return PartError(
            "this C library's random() is not glibc's, the only one with which a run is split "
            "into parts (engine_available() is False)", kind=kind)
    if kind == "missing":
        shown = ", ".join(f"{k}/{facts['parts']}" for k in facts["missing"])
        if facts["found"] == 1:
            reason = f"parts lacks part {shown}"
        else:
            more = ", …" if facts["found"] > len(facts["missing"]) else ""
            reason = f"parts lacks {facts['found']} of the {facts['parts']} parts ({shown}{more})"
        return PartError(reason, kind=kind)

    def named(index, name):
        """A part of the join: its place in ``parts``, and its file."""
        return f"parts[{index}]" + (f" ({name})" if name else "")

    if kind in _PART_JOIN_REASONS:
        reason = _PART_JOIN_REASONS[kind].format(
            found=facts["found"], expected=facts["expected"], theirs=_text(facts["theirs"]),
            ours=_text(facts["ours"]), part=facts["part"], parts=facts["parts"],
            evaluation=facts["evaluation"],
            other=named(facts["other_index"], _text(facts["other"])),
        )
        return PartError(f"{named(facts['index'], file)}: {reason}", kind=kind, file=file,
                         index=facts["index"])
    # A text without a file is TracePart's argument.
    where = file or "text"
    line = facts["line"] or None
    if kind == "incomplete":
        what = repr(facts["key"]) if facts["key"] else "a trace row"
        reason = (f"the file is cut short: line {line} ({what}) is missing"
                  + (" or cut" if facts["cut"] else ""))
    else:
        if line:
            where = f"{where}:{line}"
        reason = _PART_FILE_REASONS[kind].format(
            key=facts["key"], token=_shown(_text(facts["token"]), facts["token_cut"]),
            max=facts["max"], part=facts["part"], parts=facts["parts"],
            evaluations=facts["evaluations"], first=facts["first"], last=facts["last"],
            evaluation=facts["evaluation"], expected=facts["expected"],
            s="" if facts["expected"] == 1 else "s", ours=_text(facts["ours"]),
        )
    return PartError(f"{where}: {reason}", kind=kind, file=file, line=line)


_MAKERS = {
    "instance_invalid": read_failure,
    "data_set_refused": data_set_failure,
    "part_refused": part_failure,
    "arguments_out_of_range": generator_failure,
}
