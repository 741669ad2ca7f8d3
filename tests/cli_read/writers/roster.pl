#!/usr/bin/perl
# Writes the small roster that quorvel-cli read must print back, with Spreadsheet::WriteExcel.
# Usage: roster.pl OUTPUT. The content must match kExpected in ReadCommandTest.cpp; truth values are
# formulas given their results, as a spreadsheet application would have stored them.
# Exit code 3 means the module is missing (the test then skips).
use strict;
use warnings;
use utf8;

eval { require Spreadsheet::WriteExcel; 1 } or exit 3;

my ($path) = @ARGV;
my $book = Spreadsheet::WriteExcel->new($path) or die "cannot create $path";
$book->add_worksheet('说明')->write_string(0, 0, '名册在第二页');
my $sheet = $book->add_worksheet('SHEET1');
my $date = $book->add_format(num_format => 'yyyy-mm-dd hh:mm:ss');

my @titles = ('学号', '姓名', '性别', '指标分数一', '指标分数二', '总分', '备注');
$sheet->write_string(0, $_, $titles[$_]) for 0 .. $#titles;
$sheet->write_string(1, 0, '001');
$sheet->write_string(1, 1, '张三');
$sheet->write_string(1, 2, '男');
$sheet->write_number(1, 3, 90);
$sheet->write_number(1, 4, 85.5);
$sheet->write_number(1, 5, 175.5);
$sheet->write_string(1, 6, "a\tb");
$sheet->write_string(2, 0, '002');
$sheet->write_string(2, 1, '李四');
$sheet->write_string(2, 2, '女');
$sheet->write_number(2, 3, -3);
$sheet->write_number(2, 4, 0.001);
$sheet->write_number(2, 5, 123456789012);
$sheet->write_string(2, 6, "line1\nline2");
$sheet->write_number(3, 0, 3);
$sheet->write_string(3, 1, '王五');
$sheet->write_string(3, 2, '男');
$sheet->write_date_time(3, 4, '2024-09-01T', $date);
$sheet->write_date_time(3, 5, '2024-09-01T08:30:15', $date);
$sheet->write_string(3, 6, 'C:\\dir\\');
$sheet->write_string(5, 0, '005');
$sheet->write_string(5, 1, ' 钱七 ');
$sheet->write_string(5, 2, 'M');
$sheet->write_formula(5, 3, '=TRUE()', undef, 'TRUE');
$sheet->write_formula(5, 4, '=FALSE()', undef, 'FALSE');
$sheet->write_date_time(5, 5, '2024-09-01T08:30', $date);
$sheet->write_date_time(5, 6, '2024-09-01T09:00', $date);
$sheet->write_string(5, 7, '尾');
$book->close() or die "cannot write $path";
