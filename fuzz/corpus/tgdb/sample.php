<?php
$tgs = array(
  '1' => 'Test',
  '262' => '<b>Deutschland</b>   Nord',
  '0' => 'Zero',
  'abc' => 'x',
);
