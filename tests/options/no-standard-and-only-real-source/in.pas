{$R+,S+,I-}
{$M 16384,0,655360}
program Shapes;
(* A small drawing program for the text screen: a list of shapes,
   each an object with virtual methods, drawn and moved in turn. *)

uses Crt;

const
  MaxShapes = 8;
  Title     = 'Shapes: it''s a demo';
  Frame     = '+--------+';

type
  PShape = ^TShape;
  TShape = object
    X, Y  : Integer;
    Glyph : Char;
    constructor Init(AX, AY: Integer; AGlyph: Char);
    destructor Done; virtual;
    procedure Draw; virtual;
    procedure Hide; virtual;
    procedure MoveBy(DX, DY: Integer);
    function  Area: Integer; virtual;
  end;

  PBox = ^TBox;
  TBox = object(TShape)
    Width, Height : Integer;
    constructor Init(AX, AY, AWidth, AHeight: Integer);
    procedure Draw; virtual;
    function  Area: Integer; virtual;
  end;

  TPoint = record
    Left, Top, Right, Bottom : Integer;
    Mid : array[1..2] of Integer;
  end;

var
  Shapes : array[1..MaxShapes] of PShape;
  Count  : Integer;
  I      : Integer;
  Total  : LongInt;

{ TShape }

constructor TShape.Init(AX, AY: Integer; AGlyph: Char);
begin
  X := AX; Y := AY; Glyph := AGlyph;
end;

destructor TShape.Done;
begin
end;

procedure TShape.Draw;
begin
  GotoXY(X, Y); Write(Glyph);
end;

procedure TShape.Hide;
begin
  GotoXY(X, Y); Write(' ');
end;

procedure TShape.MoveBy(DX, DY: Integer);
begin
  Hide;
  X := X + DX; Y := Y + DY;
  Draw;            (* Draw is virtual: a box draws itself as a box *)
end;

function TShape.Area: Integer;
begin
  Area := 1;
end;

{ TBox }

constructor TBox.Init(AX, AY, AWidth, AHeight: Integer);
begin
  TShape.Init(AX, AY, '#');
  Width := AWidth; Height := AHeight;
end;

procedure TBox.Draw;
var
  Row: Integer;
begin
  for Row := Y to Y + Height - 1 do
  begin
    GotoXY(X, Row);
    Write(Copy(Frame, 1, Width));
  end;
end;

function TBox.Area: Integer;
begin
  Area := Width * Height;
end;

function Widest(A, B: Integer): Integer;
begin
  if A > B then Widest := A else Widest := B;
end;

function Middle(const P: TPoint): Integer;
var
  Sum: Integer;
begin
  Sum := Widest(P.Left, P.Right) + Integer(P.Top);
  Middle := Sum div 2;
end;

procedure AddShape(S: PShape);
begin
  if Count < MaxShapes then
  begin
    Inc(Count);
    Shapes[Count] := S;
  end;
end;

begin
  ClrScr;
  WriteLn(Title);
  Count := 0;
  AddShape(New(PShape, Init(10, 5, '*')));
  AddShape(New(PBox, Init(20, 8, 6, 3)));
  AddShape(New(PShape, Init($20, 12, #42)));
  for I := 1 to Count do Shapes[I]^.Draw;
  for I := 1 to Count do Shapes[I]^.MoveBy(1, 0);
  Total := 0;
  for I := 1 to Count do Total := Total + Shapes[I]^.Area;
  GotoXY(1, 20); WriteLn('Total area: ', Total);
  for I := Count downto 1 do Dispose(Shapes[I], Done);
end.
