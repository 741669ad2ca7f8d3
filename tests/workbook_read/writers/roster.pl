#!/usr/bin/perl
# Writes the roster test workbook with Spreadsheet::WriteExcel, for the workbook reader's tests.
# Usage: roster.pl OUTPUT [1904]. The content must match the expected table in WriterRosterTest.cpp;
# formulas are given their results, as a spreadsheet application would have stored them.
# Exit code 3 means the module is missing (the test then skips).
use strict;
use warnings;
use utf8;

eval { require Spreadsheet::WriteExcel; 1 } or exit 3;

my ($path, $mode) = @ARGV;
my $book = Spreadsheet::WriteExcel->new($path) or die "cannot create $path";
$book->set_1904() if defined $mode && $mode eq '1904';
my $sheet = $book->add_worksheet('Sheet1');
my $date = $book->add_format(num_format => 'yyyy-mm-dd');
my $dateTime = $book->add_format(num_format => 'yyyy-mm-dd hh:mm:ss');

my @titles = ('学号', '姓名', '性别', '指标分数一', '指标分数二', '总分', '备注', '状态');
$sheet->write_string(0, $_, $titles[$_]) for 0 .. $#titles;
my @rows = (['001', '张三', '男', 90, 85.5], ['002', '李四', '女', 78, 91.25], ['003', '王五', '男', -3, 0.001]);
for my $r (0 .. $#rows) {
    $sheet->write_string($r + 1, $_, $rows[$r][$_]) for 0 .. 2;
    $sheet->write_number($r + 1, $_, $rows[$r][$_]) for 3 .. 4;
}
$sheet->write_formula(1, 5, '=D2+E2', undef, 175.5);
# This writer stores a formula's text result as UTF-16 big-endian where the format has little-endian;
# handing it each character with its two bytes swapped makes it store the right bytes.
my $swapped = join '', map { chr(((ord($_) & 0xFF) << 8) | (ord($_) >> 8)) } split //, '张三同学';
$sheet->write_formula(1, 6, '=B2&"同学"', undef, $swapped);
$sheet->write_formula(1, 7, '=NA()', undef, '#N/A');
$sheet->write_formula(2, 5, '=D3+E3', undef, 169.25);
$sheet->write_formula(2, 6, '=TRUE()', undef, 'TRUE');
$sheet->write_formula(3, 5, '=D4/0', undef, '#DIV/0!');
$sheet->write_formula(3, 6, '=FALSE()', undef, 'FALSE');
$sheet->write_string(4, 0, '004');
$sheet->write_string(4, 1, '赵六');
$sheet->write_string(4, 2, '女');
$sheet->write_date_time(4, 3, '2024-09-01T', $date);
$sheet->write_date_time(4, 4, '2024-09-01T08:30:15', $dateTime);
$sheet->write_number(4, 5, 123456789012);
$sheet->write_string(6, 0, ('长' x 9000) . '尾');
$sheet->write_string(6, 1, '末尾');

my $second = $book->add_worksheet('第二页');
$second->write_string($_, 0, sprintf('名字%04d', $_)) for 0 .. 2999;
$second->write_number(0, 1, 3.25);
$book->close() or die "cannot write $path";
