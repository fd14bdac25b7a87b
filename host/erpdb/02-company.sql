-- The company, its users, modules and programs, system parameters, notes and
-- sign-ins, portal and web report settings, and common phrases.

INSERT INTO QVRMB VALUES
  ('HX01', '苏州恒信精密机械有限公司', '蘇州恆信精密機械有限公司',
   'Suzhou Hengxin Precision Machinery Co., Ltd.', 'HXJM');

INSERT INTO QVRMA (MA001, MA002, MA003, MA004, MA005, MA006) VALUES
  ('ADMIN', '系统管理员', '13912340000', 'admin@hx-precision.example',     '信息部', 'HX01'),
  ('QC001', '王建国',     '13912340101', 'wang.jianguo@hx-precision.example', '品管部', 'HX01'),
  ('QC002', '李秀英',     '13912340102', 'li.xiuying@hx-precision.example',  '品管部', 'HX01'),
  ('QC003', '张伟',       '13912340103', 'zhang.wei@hx-precision.example',   '品管部', 'HX01'),
  ('QC004', '刘洋',       '13912340104', 'liu.yang@hx-precision.example',    '品管部', 'HX01'),
  ('QC005', '黄晓燕',     '13912340105', 'huang.xiaoyan@hx-precision.example', '品管部', 'HX01'),
  ('PM001', '陈静',       '13912340201', 'chen.jing@hx-precision.example',   '生产部', 'HX01'),
  ('PM002', '杨光明',     '13912340202', 'yang.guangming@hx-precision.example', '生产部', 'HX01'),
  ('PU001', '赵磊',       '13912340301', 'zhao.lei@hx-precision.example',    '采购部', 'HX01'),
  ('WH001', '孙丽',       '13912340401', 'sun.li@hx-precision.example',      '仓储部', 'HX01'),
  ('FI001', '周敏',       '13912340501', 'zhou.min@hx-precision.example',    '财务部', 'HX01'),
  ('GM001', '吴志强',     '13912340601', 'wu.zhiqiang@hx-precision.example', '总经理室', 'HX01');
INSERT INTO QVRMA (MA001, MA002, MA005, MA006, MA007) VALUES
  ('QC009', '郑海涛', '品管部', 'HX01', 'N');

INSERT INTO ADMMA VALUES
  ('ADM', '系统管理', '系統管理', 'Administration', 1),
  ('CMS', '基本信息', '基本資訊', 'Common Data', 2),
  ('INV', '库存管理', '庫存管理', 'Inventory', 3),
  ('PUR', '采购管理', '採購管理', 'Purchasing', 4),
  ('MOC', '生产管理', '生產管理', 'Production', 5),
  ('QMS', '品质管理', '品質管理', 'Quality', 6);

INSERT INTO ADMMB VALUES
  ('ADMI01', '用户信息建立作业',     'ADM', 'B', 'N', '用戶資訊建立作業',     'Users',                           'N', 1),
  ('ADMI05', '系统参数设置作业',     'ADM', 'B', 'N', '系統參數設置作業',     'System Parameters',               'N', 2),
  ('CMSI04', '页脚签核信息建立作业', 'CMS', 'B', 'N', '頁腳簽核資訊建立作業', 'Page Notes and Sign-ins',         'N', 1),
  ('CMSI06', '常用短语建立作业',     'CMS', 'B', 'N', '常用短語建立作業',     'Common Phrases',                  'N', 2),
  ('INVI02', '品号信息建立作业',     'INV', 'B', 'N', '品號資訊建立作業',     'Items',                           'N', 1),
  ('INVR05', '库存明细表',           'INV', 'R', 'N', '庫存明細表',           'Stock Details Report',            'N', 2),
  ('INVR11', '呆滞料分析表',         'INV', 'R', 'N', '呆滯料分析表',         'Slow-moving Stock Analysis',      'Y', 3),
  ('PURI01', '供应商信息建立作业',   'PUR', 'B', 'N', '供應商資訊建立作業',   'Suppliers',                       'N', 1),
  ('PURR03', '采购明细表',           'PUR', 'R', 'N', '採購明細表',           'Purchase Details Report',         'N', 2),
  ('MOCT01', '工单建立作业',         'MOC', 'T', 'N', '工單建立作業',         'Work Orders',                     'N', 1),
  ('MOCR02', '工单完工统计表',       'MOC', 'R', 'N', '工單完工統計表',       'Work Order Completion Report',    'N', 2),
  ('QMSI01', '品管类别建立作业',     'QMS', 'B', 'N', '品管類別建立作業',     'Quality-control Categories',      'N', 1),
  ('QMSI02', '检验项目建立作业',     'QMS', 'B', 'N', '檢驗項目建立作業',     'Check Items',                     'N', 2),
  ('QMST01', '进货检验单建立作业',   'QMS', 'T', 'N', '進貨檢驗單建立作業',   'Incoming Inspections',            'N', 3),
  ('QMST02', '制程检验单建立作业',   'QMS', 'T', 'N', '製程檢驗單建立作業',   'In-process Inspections',          'N', 4),
  ('INSP12', '检验记录表',           'QMS', 'R', 'Y', '檢驗記錄表',           'Inspection Records Report',       'N', 5),
  ('INSR13', '检验不良统计表',       'QMS', 'R', 'N', '檢驗不良統計表',       'Inspection Defect Statistics',    'N', 6);

INSERT INTO QVRSP VALUES
  ('HX01', 'Sys001', '1'),                          -- date format: year, month, day
  ('HX01', 'Sys002', '/'),                          -- date separator
  ('HX01', 'QVR002', '苏州恒信精密机械有限公司'),   -- company name in captions
  ('HX01', 'SYS007', '产品大类'),                   -- item classification one
  ('HX01', 'SYS008', '产品系列'),                   -- classification two
  ('HX01', 'SYS009', '材质'),                       -- classification three
  ('HX01', 'SYS010', '表面处理'),                   -- classification four
  ('HX01', 'SYS026', '2'),                          -- 2: no era-year date types
  ('HX01', 'SYS181', 'Y');                          -- the web report button shows

INSERT INTO CMSMS VALUES
  ('1', 'N01', '本报表仅供公司内部使用，未经许可不得外传。', '检验依据：GB/T 2828.1-2012 计数抽样检验程序。', '如有疑问请联系品管部（分机 8201）。'),
  ('1', 'N02', '本表数据截至制表日期。', '不合格品处理依《不合格品控制程序》QP-830 执行。', ''),
  ('1', 'N03', '客户专用：请于收货后七日内回签。', '', ''),
  ('2', 'S01', '制表：', '审核：', '核准：'),
  ('2', 'S02', '检验员：', '品管主管：', '厂长：'),
  ('2', 'S03', '经办：', '部门主管：', '');

INSERT INTO CMSMT VALUES
  ('INSP12', 'N01', 'Y', 'N', 'S02', 'Y', 'N'),
  ('INSR13', 'N02', 'Y', 'N', 'S01', 'N', 'N'),
  ('INVR05', 'N02', 'Y', 'Y', 'S01', 'Y', 'Y');

-- The site of the workspace's own report web view.
INSERT INTO CMSMA VALUES ('WebReportSiteUrl', 'http://127.0.0.1:8211');

-- The portal is not in use: receivers are picked from the users.
INSERT INTO QVRINTMA VALUES
  ('StartupPortal', '启用门户网站（Y/N）', 'N'),
  ('Portal WS', '门户网站用户服务地址', '');

INSERT INTO CMSMP VALUES
  ('', 1, '按月汇总，供品质月会使用'),
  ('', 2, '请于本周五前完成复检'),
  ('', 3, '供应商来料异常，已通知采购跟进'),
  ('', 4, '客户投诉追踪'),
  ('QC001', 1, '进货检验日报'),
  ('QC001', 2, '不良品已隔离，待MRB评审');
