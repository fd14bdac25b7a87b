-- Quality-control categories, the items (families of parts in their
-- specifications and grades) and a year of inspection records with their
-- check items.

INSERT INTO QMSMD VALUES
  ('IQC01', '原材料进货检验',   '进货检验', 'GB/T 2828.1 一般检验水平II AQL 1.0',  '钢材、铝材、铜材入厂检验'),
  ('IQC02', '标准件进货检验',   '进货检验', 'GB/T 2828.1 一般检验水平II AQL 1.5',  '紧固件、轴承、密封件'),
  ('IQC03', '外协件进货检验',   '进货检验', 'GB/T 2828.1 一般检验水平II AQL 0.65', '电镀、喷涂、热处理外协'),
  ('IQC04', '包装材料进货检验', '进货检验', 'GB/T 2828.1 一般检验水平I AQL 2.5',   '纸箱、防锈袋、托盘'),
  ('IPQC1', '首件检验',         '制程检验', '每批首件全检',                       '换线、换模、换料后首件'),
  ('IPQC2', '巡回检验',         '制程检验', '每2小时抽检5件',                     '机加工序巡检'),
  ('IPQC3', '热处理检验',       '制程检验', '每炉抽检3件',                        '硬度、金相'),
  ('FQC01', '成品终检',         '出货检验', '全数检验',                           '装配完成后功能测试'),
  ('OQC01', '出货抽检',         '出货检验', 'GB/T 2828.1 一般检验水平II AQL 0.4',  '按客户订单出货前抽检'),
  ('OQC02', '客户专检',         '出货检验', '按客户检验规范',                     '重点客户专用检验规范');

-- Item families: number prefix, category, name, unit, kind, product class.
CREATE TEMP TABLE family (code TEXT, category TEXT, name TEXT, unit TEXT, kind TEXT, class TEXT);
INSERT INTO family VALUES
  ('R101', 'IQC01', '冷轧钢板',         'KG',  'P', '原材料'),
  ('R102', 'IQC01', '不锈钢圆棒',       'KG',  'P', '原材料'),
  ('R103', 'IQC01', '铝合金圆棒',       'KG',  'P', '原材料'),
  ('R104', 'IQC01', '45#圆钢',          'KG',  'P', '原材料'),
  ('R105', 'IQC01', '黄铜棒',           'KG',  'P', '原材料'),
  ('S201', 'IQC02', '六角头螺栓',       'PCS', 'P', '标准件'),
  ('S202', 'IQC02', '内六角圆柱头螺钉', 'PCS', 'P', '标准件'),
  ('S203', 'IQC02', '六角螺母',         'PCS', 'P', '标准件'),
  ('S204', 'IQC02', '平垫圈',           'PCS', 'P', '标准件'),
  ('S205', 'IQC02', '弹簧垫圈',         'PCS', 'P', '标准件'),
  ('S206', 'IQC02', '深沟球轴承',       'PCS', 'P', '标准件'),
  ('S207', 'IQC02', 'O型密封圈',        'PCS', 'P', '标准件'),
  ('S208', 'IQC02', '圆柱销',           'PCS', 'P', '标准件'),
  ('S209', 'IQC02', '内六角紧定螺钉',   'PCS', 'P', '标准件'),
  ('S210', 'IQC02', '直线轴承',         'PCS', 'P', '标准件'),
  ('R106', 'IQC01', '无缝钢管',         'KG',  'P', '原材料'),
  ('W301', 'IQC03', '电镀加工件',       'PCS', 'S', '外协件'),
  ('W302', 'IQC03', '喷涂加工件',       'PCS', 'S', '外协件'),
  ('W303', 'IQC03', '调质外协件',       'PCS', 'S', '外协件'),
  ('P401', 'IQC04', '瓦楞纸箱',         'PCS', 'P', '包装材料'),
  ('P402', 'IQC04', '气相防锈袋',       'PCS', 'P', '包装材料'),
  ('P403', 'IQC04', '熏蒸木托盘',       'PCS', 'P', '包装材料'),
  ('M501', 'IPQC2', '传动轴',           'PCS', 'M', '自制件'),
  ('M502', 'IPQC2', '直齿圆柱齿轮',     'PCS', 'M', '自制件'),
  ('M503', 'IPQC1', '连接法兰',         'PCS', 'M', '自制件'),
  ('M504', 'IPQC1', '轴承座',           'PCS', 'M', '自制件'),
  ('M505', 'IPQC3', '梅花联轴器',       'PCS', 'M', '自制件'),
  ('M506', 'IPQC2', '滚珠丝杆螺母',     'PCS', 'M', '自制件'),
  ('F601', 'FQC01', '精密行星减速机',   'SET', 'M', '成品'),
  ('F602', 'OQC01', '直线滑台模组',     'SET', 'M', '成品'),
  ('F603', 'OQC02', '伺服电机安装座',   'SET', 'M', '成品');

-- Specifications of each family, in order.
CREATE TEMP TABLE spec (family TEXT, seq INTEGER, text TEXT);
INSERT INTO spec VALUES
  ('R101', 1, 'SPCC 1.0×1250×C'), ('R101', 2, 'SPCC 1.5×1250×C'), ('R101', 3, 'SPCC 2.0×1250×C'),
  ('R101', 4, 'SPCC 3.0×1500×C'),
  ('R102', 1, 'SUS304 Φ10'), ('R102', 2, 'SUS304 Φ16'), ('R102', 3, 'SUS304 Φ20'), ('R102', 4, 'SUS304 Φ30'),
  ('R102', 5, 'SUS316 Φ20'), ('R102', 6, 'SUS316 Φ30'),
  ('R103', 1, '6061-T6 Φ20'), ('R103', 2, '6061-T6 Φ40'), ('R103', 3, '6061-T6 Φ60'), ('R103', 4, '7075-T6 Φ30'),
  ('R104', 1, 'Φ20 调质'), ('R104', 2, 'Φ30 调质'), ('R104', 3, 'Φ45 调质'), ('R104', 4, 'Φ60 正火'),
  ('R105', 1, 'H62 Φ8'), ('R105', 2, 'H62 Φ12'), ('R105', 3, 'HPb59-1 Φ16'),
  ('S201', 1, 'M6×16'), ('S201', 2, 'M6×20'), ('S201', 3, 'M6×25'), ('S201', 4, 'M8×20'), ('S201', 5, 'M8×25'),
  ('S201', 6, 'M8×30'), ('S201', 7, 'M8×40'), ('S201', 8, 'M10×30'), ('S201', 9, 'M10×40'), ('S201', 10, 'M10×50'),
  ('S201', 11, 'M12×40'), ('S201', 12, 'M12×50'), ('S201', 13, 'M12×60'), ('S201', 14, 'M16×60'),
  ('S201', 15, 'M16×80'), ('S201', 16, 'M20×100'),
  ('S202', 1, 'M4×10'), ('S202', 2, 'M4×12'), ('S202', 3, 'M5×12'), ('S202', 4, 'M5×16'), ('S202', 5, 'M6×16'),
  ('S202', 6, 'M6×20'), ('S202', 7, 'M8×25'), ('S202', 8, 'M8×30'), ('S202', 9, 'M10×30'), ('S202', 10, 'M12×40'),
  ('S203', 1, 'M4'), ('S203', 2, 'M5'), ('S203', 3, 'M6'), ('S203', 4, 'M8'), ('S203', 5, 'M10'), ('S203', 6, 'M12'),
  ('S203', 7, 'M16'), ('S203', 8, 'M20'),
  ('S204', 1, 'Φ4'), ('S204', 2, 'Φ5'), ('S204', 3, 'Φ6'), ('S204', 4, 'Φ8'), ('S204', 5, 'Φ10'), ('S204', 6, 'Φ12'),
  ('S204', 7, 'Φ16'),
  ('S205', 1, 'Φ4'), ('S205', 2, 'Φ5'), ('S205', 3, 'Φ6'), ('S205', 4, 'Φ8'), ('S205', 5, 'Φ10'), ('S205', 6, 'Φ12'),
  ('S205', 7, 'Φ16'),
  ('S206', 1, '6000-2RS'), ('S206', 2, '6001-2RS'), ('S206', 3, '6002-2RS'), ('S206', 4, '6003-2RS'),
  ('S206', 5, '6200-2RS'), ('S206', 6, '6201-2RS'), ('S206', 7, '6202-2RS'), ('S206', 8, '6203-2RS'),
  ('S206', 9, '6204-2RS'), ('S206', 10, '6205-2RS'),
  ('S207', 1, '10×1.5'), ('S207', 2, '12×2'), ('S207', 3, '16×2'), ('S207', 4, '20×2.5'), ('S207', 5, '25×3'),
  ('S207', 6, '30×3'),
  ('S208', 1, 'Φ4×20'), ('S208', 2, 'Φ5×25'), ('S208', 3, 'Φ6×30'), ('S208', 4, 'Φ8×40'),
  ('S209', 1, 'M4×6'), ('S209', 2, 'M5×8'), ('S209', 3, 'M6×8'), ('S209', 4, 'M6×10'), ('S209', 5, 'M8×10'),
  ('S209', 6, 'M8×12'),
  ('S210', 1, 'LM8UU'), ('S210', 2, 'LM10UU'), ('S210', 3, 'LM12UU'), ('S210', 4, 'LM16UU'), ('S210', 5, 'LM20UU'),
  ('S210', 6, 'LM25UU'),
  ('R106', 1, '20# Φ32×4'), ('R106', 2, '20# Φ45×5'), ('R106', 3, '45# Φ60×8'), ('R106', 4, '45# Φ89×10'),
  ('W301', 1, 'HX-2301'), ('W301', 2, 'HX-2302'), ('W301', 3, 'HX-2315'), ('W301', 4, 'HX-2320'),
  ('W302', 1, 'HX-3101 RAL7035'), ('W302', 2, 'HX-3102 RAL9005'), ('W302', 3, 'HX-3110 RAL5015'),
  ('W303', 1, 'HX-SF-20 HRC28-32'), ('W303', 2, 'HX-SF-25 HRC28-32'), ('W303', 3, 'HX-SF-30 HRC30-35'),
  ('P401', 1, '400×300×250 五层'), ('P401', 2, '500×400×300 五层'), ('P401', 3, '600×400×400 七层'),
  ('P402', 1, '300×400'), ('P402', 2, '500×600'), ('P402', 3, '800×1000'),
  ('P403', 1, '1000×800'), ('P403', 2, '1200×1000'),
  ('M501', 1, 'HX-SF-20 L=180'), ('M501', 2, 'HX-SF-25 L=220'), ('M501', 3, 'HX-SF-30 L=260'),
  ('M501', 4, 'HX-SF-40 L=320'),
  ('M502', 1, 'm2 z20'), ('M502', 2, 'm2 z24'), ('M502', 3, 'm2 z30'), ('M502', 4, 'm2.5 z32'), ('M502', 5, 'm3 z40'),
  ('M503', 1, 'HX-FL-80'), ('M503', 2, 'HX-FL-100'), ('M503', 3, 'HX-FL-125'),
  ('M504', 1, 'HX-BH-6204'), ('M504', 2, 'HX-BH-6205'), ('M504', 3, 'HX-BH-6206'),
  ('M505', 1, 'D40 孔径12-14'), ('M505', 2, 'D55 孔径16-19'), ('M505', 3, 'D65 孔径20-24'),
  ('M506', 1, 'SFU1605'), ('M506', 2, 'SFU2005'), ('M506', 3, 'SFU2505'), ('M506', 4, 'SFU3210'),
  ('F601', 1, 'HXR-60 i=5'), ('F601', 2, 'HXR-60 i=10'), ('F601', 3, 'HXR-90 i=10'), ('F601', 4, 'HXR-90 i=20'),
  ('F601', 5, 'HXR-120 i=10'), ('F601', 6, 'HXR-120 i=50'),
  ('F602', 1, 'HXL-40 行程200'), ('F602', 2, 'HXL-40 行程300'), ('F602', 3, 'HXL-60 行程400'),
  ('F602', 4, 'HXL-60 行程600'), ('F602', 5, 'HXL-80 行程800'),
  ('F603', 1, '适配60法兰'), ('F603', 2, '适配80法兰'), ('F603', 3, '适配130法兰');

-- Grades or finishes each specification comes in; the seq is the last
-- digit of the item number.
CREATE TEMP TABLE grade (family TEXT, seq INTEGER, text TEXT);
INSERT INTO grade VALUES
  ('R101', 1, ''), ('R102', 1, ''), ('R103', 1, ''), ('R104', 1, ''), ('R105', 1, ''),
  ('S201', 1, '8.8级 镀锌'), ('S201', 2, '10.9级 发黑'), ('S201', 3, 'A2-70 不锈钢'),
  ('S202', 1, '12.9级 发黑'), ('S202', 2, 'A2-70 不锈钢'),
  ('S203', 1, '8级 镀锌'), ('S203', 2, 'A2-70 不锈钢'),
  ('S204', 1, '镀锌'), ('S204', 2, '不锈钢'),
  ('S205', 1, '65Mn 发黑'), ('S205', 2, '不锈钢'),
  ('S206', 1, 'P0级'), ('S206', 2, 'P6级'),
  ('S207', 1, 'NBR'), ('S207', 2, 'FKM'),
  ('S208', 1, '45# 淬火'), ('S208', 2, 'SUS304'),
  ('S209', 1, '45H 发黑'), ('S209', 2, 'A2-70 不锈钢'),
  ('S210', 1, ''), ('R106', 1, ''),
  ('M506', 1, 'C7级'), ('M506', 2, 'C5级'),
  ('W301', 1, '镀锌'), ('W301', 2, '镀镍'), ('W302', 1, ''), ('W303', 1, ''),
  ('P401', 1, ''), ('P402', 1, ''), ('P403', 1, ''),
  ('M501', 1, '40Cr'), ('M501', 2, '42CrMo'),
  ('M502', 1, '20CrMnTi 渗碳'), ('M502', 2, '40Cr 高频'),
  ('M503', 1, 'Q235'), ('M503', 2, 'SUS304'),
  ('M504', 1, 'HT200'), ('M505', 1, '铝合金'),
  ('F601', 1, ''), ('F602', 1, ''), ('F603', 1, '');

INSERT INTO INVMB
SELECT f.code || '-' || printf('%02d', s.seq) || g.seq,
       f.name,
       s.text || CASE WHEN g.text = '' THEN '' ELSE ' ' || g.text END,
       f.unit, f.category, f.kind, f.class
FROM family f JOIN spec s ON s.family = f.code JOIN grade g ON g.family = f.code
ORDER BY 1;

-- A year of inspections: every item of a category comes up in turn, the
-- inspectors take turns, about one lot in seven has rejects.
CREATE TEMP TABLE numbered AS
SELECT ROW_NUMBER() OVER (ORDER BY MB001) - 1 AS k, MB001 AS item, MB005 AS category, MB004 AS unit
FROM INVMB;

CREATE TEMP TABLE supplier (k INTEGER, name TEXT);
INSERT INTO supplier VALUES
  (0, '无锡宏达钢材贸易有限公司'), (1, '昆山精工紧固件有限公司'), (2, '常州华瑞轴承有限公司'),
  (3, '吴江明辉表面处理厂'), (4, '苏州永盛包装材料有限公司'), (5, '张家港通达密封件有限公司');
CREATE TEMP TABLE workcentre (k INTEGER, name TEXT);
INSERT INTO workcentre VALUES (0, '机加一车间'), (1, '机加二车间'), (2, '热处理车间'), (3, '装配车间');
CREATE TEMP TABLE defect (k INTEGER, text TEXT);
INSERT INTO defect VALUES
  (0, '外径尺寸超差，已通知供应商返工'), (1, '表面划伤，经评审特采使用'), (2, '硬度偏低，整批退货'),
  (3, '螺纹通止规不通过，挑选使用'), (4, '包装破损，已要求更换');

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 240),
lot AS (
  SELECT i,
         (SELECT item FROM numbered WHERE k = (i * 37) % (SELECT COUNT(*) FROM numbered)) AS item,
         CASE WHEN i % 7 = 0 THEN i % 5 + 1 ELSE 0 END AS rejects,
         CASE WHEN i % 7 = 0 THEN 'NG' ELSE 'OK' END AS judgement
  FROM n
)
INSERT INTO QMSME
SELECT printf('Q%05d', lot.i),
       strftime('%Y%m%d', '2025-01-02', '+' || (lot.i * 3 / 2) || ' days'),
       m.MB005, lot.item, 'QC00' || (lot.i % 5 + 1),
       CASE m.MB004 WHEN 'PCS' THEN ((lot.i * 97) % 40 + 1) * 50
                    WHEN 'KG' THEN ((lot.i * 53) % 20 + 1) * 100
                    ELSE (lot.i % 8) + 2 END,
       0, lot.rejects,
       CASE WHEN lot.rejects = 0 THEN '1' WHEN lot.i % 3 = 0 THEN '3' ELSE '2' END,
       CASE WHEN m.MB005 LIKE 'IQC%' THEN printf('PR%06d', 250000 + lot.i)
            WHEN m.MB005 LIKE 'IPQC%' THEN printf('MO%06d', 250000 + lot.i)
            ELSE printf('SO%06d', 250000 + lot.i) END,
       CASE m.MB005 WHEN 'IQC01' THEN (SELECT name FROM supplier WHERE k = 0)
                    WHEN 'IQC02' THEN (SELECT name FROM supplier
                                      WHERE k = CASE lot.i % 3 WHEN 0 THEN 1 WHEN 1 THEN 2 ELSE 5 END)
                    WHEN 'IQC03' THEN (SELECT name FROM supplier WHERE k = 3)
                    WHEN 'IQC04' THEN (SELECT name FROM supplier WHERE k = 4)
            ELSE (SELECT name FROM workcentre WHERE k = lot.i % 4) END,
       CASE WHEN lot.rejects > 0 THEN (SELECT text FROM defect WHERE k = lot.i % 5) ELSE '' END
FROM lot JOIN INVMB m ON m.MB001 = lot.item;

UPDATE QMSME SET ME007 = ME006 - ME008;

INSERT INTO QMSMF
SELECT ME001, 1, '外观', '无划伤、锈蚀、毛刺', MIN(ME006, 13), 0, 'OK' FROM QMSME;
INSERT INTO QMSMF
SELECT ME001, 2, '关键尺寸', '按图纸公差', MIN(ME006, 13), ME008, CASE WHEN ME008 > 0 THEN 'NG' ELSE 'OK' END
FROM QMSME;
INSERT INTO QMSMF
SELECT ME001, 3, CASE WHEN ME003 LIKE 'IQC%' THEN '材质证明' ELSE '功能/性能' END,
       CASE WHEN ME003 LIKE 'IQC%' THEN '随货提供材质报告' ELSE '按检验规范' END, MIN(ME006, 5), 0, 'OK'
FROM QMSME;

DROP TABLE family;
DROP TABLE spec;
DROP TABLE grade;
DROP TABLE numbered;
DROP TABLE supplier;
DROP TABLE workcentre;
DROP TABLE defect;
